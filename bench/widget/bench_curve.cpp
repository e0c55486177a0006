// Drag steps on the response curve, from the mouse event to the finished layers (and the
// immediate repaint), at the curve's size in the default and in a maximised main window: the press
// that selects another band (it changes which area the cached composite leaves out), the first
// step right after it, later steps of a band drag, and steps of a cut handle. Each is reported as
// median, 99th percentile and worst, in ms and as a share of the target: a quarter of the 16.7 ms
// frame budget, for every step, the first included. Measure an optimised build (RelWithDebInfo, as
// scripts/build.sh makes it) on a quiet machine: the worst steps are what other load shows first.
// The window sizes are screen pixels: run with QT_SCALE_FACTOR=2 to measure a screen of that many
// pixels at 200 %, where the widget is half as large and its layers have twice its size.

#include "alldata.h"
#include "ctouchviewpeq.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double FrameBudgetMs = 16.7;
constexpr double TargetMs = FrameBudgetMs / 4;

// Made by the first widget benchmark and ended by main, before Qt's own statics go.
int appArgc = 1;
char appName[] = "bench_curve";
char *appArgv[] = {appName, nullptr};
std::unique_ptr<QApplication> application;

void ensureApplication()
{
    if (!application) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        application = std::make_unique<QApplication>(appArgc, appArgv);
    }
}

// The main window's layout with empty stand-ins for the other views: below a 4 px status bar,
// the title bar over the work area (1 : 20), the left column beside the right one (1 : 5, spacing
// and margins 1), and in the right column the curve's box over the band editor and the channel
// strips (2 : 3 : 2, spacing 1), the curve inside its box with margins 1.
QSize curveSizeInWindow(QSize window)
{
    QWidget central;
    auto *outer = new QVBoxLayout(&central);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *work = new QHBoxLayout;
    work->setSpacing(1);
    work->setContentsMargins(1, 1, 1, 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(1);
    right->setContentsMargins(0, 0, 0, 0);
    auto *chartBox = new QWidget;
    auto *boxLayout = new QVBoxLayout(chartBox);
    boxLayout->setSpacing(1);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    auto *chart = new QWidget;
    boxLayout->addWidget(chart);
    right->addWidget(chartBox, 2);
    right->addWidget(new QWidget, 3);
    right->addWidget(new QWidget, 2);
    work->addWidget(new QWidget, 1);
    work->addLayout(right, 5);
    outer->addWidget(new QWidget, 1);
    outer->addLayout(work, 20);
    central.resize(window.width(), window.height() - 4);
    central.show();
    outer->activate();
    return chart->size();
}

ChannelRecord busyChannel()
{
    AllData::LoadDefaults();
    ChannelRecord rec = AllData::ChOUT[0];
    for (int b = 0; b < AllData::BandCount; ++b) {
        rec.Gain[b] = quint8(20 + (b * 37) % 200);
        rec.QValue[b] = quint8(5 + (b * 13) % 60);
        rec.Staus[b] = 0;
    }
    rec.LCutType = 1;
    rec.LCutSlope = 4;
    rec.LCutFreq = AllData::FreqToIndex(40);
    rec.HCutType = 3;
    rec.HCutSlope = 4;
    rec.HCutFreq = AllData::FreqToIndex(16000);
    return rec;
}

void sendMouse(QWidget &w, QEvent::Type type, QPoint pos, Qt::MouseButton button)
{
    QMouseEvent ev(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), button, Qt::LeftButton,
                   Qt::NoModifier);
    QApplication::sendEvent(&w, &ev);
}

// The window's size in the screen's pixels, given by the benchmark's arguments, turned into the
// widget's own units; the curve gets its place in that window and the busy channel.
QSize showLoaded(const benchmark::State &state, CTouchViewPEQ &view)
{
    const qreal ratio = qApp->devicePixelRatio();
    const QSize window(int(std::lround(state.range(0) / ratio)),
                       int(std::lround(state.range(1) / ratio)));
    const QSize size = curveSizeInWindow(window);
    view.resize(size);
    view.show();
    QApplication::processEvents();
    view.setParam(busyChannel(), AllData::BandCount);
    return size;
}

// Median, 99th percentile and worst of a set of times in ms, each also as a share of the target:
// a drag is smooth only when its worst steps fit, not only its typical one.
void report(benchmark::State &state, const std::string &what, std::vector<double> ms)
{
    if (ms.empty()) {
        return;
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p99 = ms[std::min(ms.size() - 1, size_t(std::ceil(ms.size() * 0.99)) - 1)];
    const double worst = ms.back();
    state.counters[what + "_median_ms"] = median;
    state.counters[what + "_p99_ms"] = p99;
    state.counters[what + "_max_ms"] = worst;
    state.counters[what + "_median_of_quarter"] = median / TargetMs;
    state.counters[what + "_p99_of_quarter"] = p99 / TargetMs;
    state.counters[what + "_max_of_quarter"] = worst / TargetMs;
}

void reportSize(benchmark::State &state, const CTouchViewPEQ &view, QSize size)
{
    state.counters["curve_w"] = size.width();
    state.counters["curve_h"] = size.height();
    state.counters["ratio"] = view.devicePixelRatioF();
}

// Grabs handle `key` of a loaded curve in a main window of the benchmark's size, then times one
// move per iteration, sweeping back and forth by `stride` so every step lands somewhere new.
void dragSteps(benchmark::State &state, int key, QPoint stride)
{
    ensureApplication();
    CTouchViewPEQ view;
    const QSize size = showLoaded(state, view);

    const QPoint start = view.handlePositions().value(key).toPoint();
    sendMouse(view, QEvent::MouseButtonPress, start, Qt::LeftButton);
    if (view.selectedKey() != key) {
        state.SkipWithError("the press did not select the handle");
        return;
    }

    std::vector<double> steps;
    int i = 0;
    for (auto _ : state) {
        const int phase = i++ % 40;
        const int k = phase < 20 ? phase : 40 - phase;
        const QPoint to = start + stride * k;
        const auto t0 = std::chrono::steady_clock::now();
        sendMouse(view, QEvent::MouseMove, to, Qt::NoButton);
        const auto t1 = std::chrono::steady_clock::now();
        steps.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        benchmark::DoNotOptimize(view.shownLayer().constBits());
    }
    reportSize(state, view, size);
    report(state, "step", std::move(steps));
}

// Each iteration presses on a band other than the selected one and times the first move after
// that press; the press and the release are outside the timed step. Two bands take turns, each
// moving back and forth, so every press selects anew.
void BM_DragFirstStep(benchmark::State &state)
{
    ensureApplication();
    CTouchViewPEQ view;
    const QSize size = showLoaded(state, view);
    const int bands[] = {15, 9};
    std::vector<double> presses;
    std::vector<double> firsts;
    int i = 0;
    for (auto _ : state) {
        const int key = bands[i % 2];
        const QPoint offset = (i / 2) % 2 == 0 ? QPoint(4, 2) : QPoint(-4, -2);
        ++i;
        const QPoint start = view.handlePositions().value(key).toPoint();
        const auto t0 = std::chrono::steady_clock::now();
        sendMouse(view, QEvent::MouseButtonPress, start, Qt::LeftButton);
        const auto t1 = std::chrono::steady_clock::now();
        if (view.selectedKey() != key) {
            state.SkipWithError("the press did not select the band");
            return;
        }
        sendMouse(view, QEvent::MouseMove, start + offset, Qt::NoButton);
        const auto t2 = std::chrono::steady_clock::now();
        sendMouse(view, QEvent::MouseButtonRelease, start + offset, Qt::LeftButton);
        benchmark::DoNotOptimize(view.shownLayer().constBits());
        presses.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        firsts.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    reportSize(state, view, size);
    report(state, "press", std::move(presses));
    report(state, "first", std::move(firsts));
}

void BM_DragStep(benchmark::State &state)
{
    dragSteps(state, 15, QPoint(4, 2));
}

// The high-cut handle, right after the channel was loaded.
void BM_CutDragStep(benchmark::State &state)
{
    dragSteps(state, CurveMath::HighCutKey, QPoint(-6, 0));
}

void BM_ComputePoints(benchmark::State &state)
{
    using namespace CurveMath;
    CurveState s;
    s.count = MaxBands;
    for (int i = 0; i < MaxBands; ++i) {
        s.bands[size_t(i)] = BandState{20.0 * std::pow(1000.0, i / 30.0), (i % 9) - 4.0, 1.4, 0};
    }
    s.lowCut.freq = 40;
    s.highCut.freq = 16000;
    sectionQs(1, 4, s.lowCut.q);
    sectionQs(3, 4, s.highCut.q);
    const Geometry geo = Geometry::forSize(1037, 186);
    auto points = std::make_unique<CurvePoints>();
    for (auto _ : state) {
        computePoints(geo, s, *points);
        benchmark::DoNotOptimize(points->totalY[100]);
    }
}

} // namespace

// Registered first, so it runs before the application starts: after that start this tight loop
// of plain arithmetic measured about ten times slower on the development machine, while the same
// computation timed inside the drag steps was not affected.
BENCHMARK(BM_ComputePoints)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragStep)
    ->ArgNames({"window_w", "window_h"})
    ->Args({1250, 700})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragFirstStep)
    ->ArgNames({"window_w", "window_h"})
    ->Args({1250, 700})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutDragStep)
    ->ArgNames({"window_w", "window_h"})
    ->Args({1250, 700})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

// An application left to static destruction outlives Qt's own statics and crashes at exit.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    application.reset();
    benchmark::Shutdown();
    return 0;
}
