// The link worker's pacing on its own timer, against the in-process hidapi stand-in of the link
// tests: how long a poll tick lasts over USB (80 ms) and after a reconnect (12 ms), and how long an
// unanswered frame waits for its first resend, between two resends and until the give-up. The
// link tests count these rules in ticks; here they are measured in milliseconds, each beside its
// nominal value, the number of ticks times the tick interval.
//
// A frame is queued between two ticks, so its first resend comes 6 to 7 ticks after it (the
// nominal value given is 7) and the give-up 34 to 35 ticks after it; two resends are exactly
// 7 or 17 ticks apart. x_nominal above 1 is the time the machine added.

#include "communicationthread.h"
#include "fakehid.h"
#include "replies.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>

#include <benchmark/benchmark.h>

#include <functional>

using communication::CommunicationThread;

namespace {

enum Pace
{
    UsbPace,
    ReconnectPace
};

int tickMs(Pace pace)
{
    return pace == UsbPace ? CommunicationThread::UsbTickMs : CommunicationThread::ReconnectTickMs;
}

void inWorker(const std::function<void()> &work)
{
    QMetaObject::invokeMethod(CommunicationThread::getInstance(), work,
                              Qt::BlockingQueuedConnection);
}

void waitFor(const std::function<bool()> &done)
{
    while (!done())
        QThread::usleep(200);
}

// A USB link on its own timer; for the reconnect pace closed and reopened as after a lost link.
void open(Pace pace)
{
    fakehid::reset();
    inWorker([pace] {
        CommunicationThread *worker = CommunicationThread::getInstance();
        worker->UsbNetInit(communication::LinkUsb);
        if (pace == ReconnectPace) {
            worker->Close();
            worker->reStart();
        }
    });
}

void close()
{
    inWorker([] { CommunicationThread::getInstance()->Close(); });
}

void tickLength(benchmark::State &state)
{
    const Pace pace = Pace(state.range(0));
    open(pace);
    // Start on a tick. An iteration waits for the next read; should this thread wake late and
    // find several, the iteration's time is shared among them.
    int reads = fakehid::readCount();
    waitFor([reads] { return fakehid::readCount() > reads; });
    reads = fakehid::readCount();
    const int firstRead = reads;
    QElapsedTimer total;
    total.start();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        waitFor([reads] { return fakehid::readCount() > reads; });
        const int now = fakehid::readCount();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9 / (now - reads));
        reads = now;
    }
    const double msPerTick = double(total.nsecsElapsed()) / 1e6 / (reads - firstRead);
    close();
    state.counters["ms_per_tick"] = msPerTick;
    state.counters["nominal_ms"] = tickMs(pace);
    state.counters["x_nominal"] = msPerTick / tickMs(pace);
}

// One unanswered frame per iteration, from its send to the give-up; the iteration's time is the
// give-up's.
void unansweredFrame(benchmark::State &state)
{
    const Pace pace = Pace(state.range(0));
    const bool slow = state.range(1) != 0;
    const QByteArray frame = replies::frame(QByteArray::fromHex(slow ? "FC00" : "020432"));
    const QByteArray flag = QByteArray::fromHex(slow ? "F0758FFC" : "F0758F04");
    const int resendTicks =
        (slow ? CommunicationThread::SlowClass : CommunicationThread::NormalClass) + 2;
    double firstResend = 0;
    double resendGap = 0;
    double givenUp = 0;
    for (auto _ : state) {
        open(pace);
        inWorker([&] { CommunicationThread::getInstance()->WriteData(flag, frame); });
        waitFor([] { return fakehid::openHandles() == 0; });
        const auto w = fakehid::writes();
        if (w.size() != CommunicationThread::MaxSends + 1) {
            state.SkipWithError("the frame was not sent five times before the give-up");
            break;
        }
        firstResend += double(w.at(1).atMs - w.at(0).atMs);
        // From the first resend to the give-up every wait starts on a tick.
        resendGap += double(w.last().atMs - w.at(1).atMs) / (CommunicationThread::MaxSends - 1);
        const double total = double(w.last().atMs - w.at(0).atMs);
        givenUp += total;
        state.SetIterationTime(total / 1000);
        close();
    }
    const double n = double(state.iterations());
    const double tick = tickMs(pace);
    const double giveUpTicks = resendTicks * CommunicationThread::MaxSends;
    state.counters["first_resend_ms"] = firstResend / n;
    state.counters["first_resend_nominal_ms"] = resendTicks * tick;
    state.counters["resend_gap_ms"] = resendGap / n;
    state.counters["resend_gap_x_nominal"] = resendGap / n / (resendTicks * tick);
    state.counters["give_up_nominal_ms"] = giveUpTicks * tick;
    state.counters["give_up_x_nominal"] = givenUp / n / (giveUpTicks * tick);
}

} // namespace

BENCHMARK(tickLength)
    ->Arg(UsbPace)
    ->ArgName("reconnect")
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(tickLength)
    ->Arg(ReconnectPace)
    ->ArgName("reconnect")
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(unansweredFrame)
    ->Args({UsbPace, 0})
    ->ArgNames({"reconnect", "slow"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(unansweredFrame)
    ->Args({UsbPace, 1})
    ->ArgNames({"reconnect", "slow"})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(unansweredFrame)
    ->Args({ReconnectPace, 0})
    ->ArgNames({"reconnect", "slow"})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(unansweredFrame)
    ->Args({ReconnectPace, 1})
    ->ArgNames({"reconnect", "slow"})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The worker's thread ends with the application object.
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("veltra.link=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
