// One mouse-move step of a band drag on the response curve, from the event to the finished layers
// (and the immediate repaint), at the curve's size in the default and in a maximised main window.
// The frame budget is 16.7 ms; the target is a median step within a quarter of it. Measure an
// optimised build (RelWithDebInfo, as scripts/build.sh makes it).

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

// Grabs handle `key` of a loaded curve in a main window of the benchmark's size, then times one
// move per iteration, sweeping back and forth by `stride` so every step lands somewhere new.
void dragSteps(benchmark::State &state, int key, QPoint stride)
{
    ensureApplication();
    const QSize size = curveSizeInWindow(QSize(int(state.range(0)), int(state.range(1))));
    CTouchViewPEQ view;
    view.resize(size);
    view.show();
    QApplication::processEvents();
    view.setParam(busyChannel(), AllData::BandCount);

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
    if (steps.empty()) {
        return;
    }

    // The first step after the press also lays down the other bands' areas once.
    const double first = steps.front();
    std::sort(steps.begin(), steps.end());
    const double median = steps[steps.size() / 2];
    state.counters["first_ms"] = first;
    state.counters["curve_w"] = size.width();
    state.counters["curve_h"] = size.height();
    state.counters["median_ms"] = median;
    state.counters["of_quarter_budget"] = median / TargetMs;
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
