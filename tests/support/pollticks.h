#pragma once

// The link worker's poll ticks in the test's hands. While a PollTicks lives, the worker's poll
// timer stays stopped and nothing happens on the link but what the test asks for: a tick is one
// call of timerRead() in the worker's thread. The link's timing rules (a resend on the 7th tick,
// the give-up after five sends) are then counted in ticks, and a loaded machine that delays the
// test's thread cannot let the worker run ahead of the assertions. How long a tick lasts is the
// link benchmark's business; interval() says which pace the worker chose.
//
// The worker's clock is the test's too: it stands still unless advance() moves it. Over the
// network the clock is what reads that bring bytes but no answer are counted in (a tick for every
// ReadWaitMs that passes); a read that brings nothing is a tick whatever the clock says.
//
// PacedTicks gives those ticks at the worker's own pace from a timer in the test's thread, for the
// suites that run the simulated amplifier in that thread: the link and the device then share one
// clock, and however long the machine keeps the thread from running, the worker never counts a
// tick that the device had no chance to answer before.

#include "communicationthread.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <functional>

namespace communication {

class PollTicks
{
public:
    enum Clock
    {
        ClockByHand,
        // The worker keeps its own monotonic clock: for ticks given at its own pace, where the
        // device's pieces come on real timers too.
        RealClock,
    };

    explicit PollTicks(CommunicationThread *worker, Clock clock = ClockByHand) : worker(worker)
    {
        run([worker, clock] {
            worker->setTicksByHand(true);
            worker->setClockByHand(clock == ClockByHand);
        });
    }
    ~PollTicks()
    {
        // A test may have ended the worker's thread; there is no timer left to hand back then.
        if (workerRunning()) {
            run([w = worker] {
                w->setTicksByHand(false);
                w->setClockByHand(false);
            });
        }
    }
    PollTicks(const PollTicks &) = delete;
    PollTicks &operator=(const PollTicks &) = delete;

    // Runs n ticks back to back and returns when they are done. What they emitted is then posted
    // to the receivers' threads.
    void tick(int n = 1) const
    {
        run([w = worker, n] {
            for (int i = 0; i < n; ++i)
                w->timerRead();
        });
    }

    // Queues one tick (when `tick` is set and the worker polls) and returns at once. Afterwards
    // `done` runs in the thread of `context` with the interval the worker then polls at. `context`
    // must outlive the call or be gone only after a flush().
    void tickQueued(bool tick, QObject *context, std::function<void(int)> done) const
    {
        QMetaObject::invokeMethod(
            worker,
            [w = worker, tick, context, done = std::move(done)] {
                if (tick && w->pollMs >= 0)
                    w->timerRead();
                QMetaObject::invokeMethod(
                    context, [done, pace = w->pollMs] { done(pace); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

    // Moves the worker's clock on by `ms` (with ClockByHand).
    void advance(qint64 ms) const
    {
        run([w = worker, ms] { w->handClockMs += ms; });
    }

    // Returns once everything queued to the worker before has run.
    void flush() const
    {
        if (workerRunning())
            run([] {});
    }

    // The interval in ms the worker polls at (0: back to back), -1 while it does not poll.
    int interval() const
    {
        int ms = 0;
        run([&ms, w = worker] { ms = w->pollMs; });
        return ms;
    }

private:
    bool workerRunning() const { return worker->thread()->isRunning(); }

    void run(const std::function<void()> &work) const
    {
        QMetaObject::invokeMethod(worker, work, Qt::BlockingQueuedConnection);
    }

    CommunicationThread *worker;
};

class PacedTicks
{
public:
    // Create it in the thread whose event loop the simulated device runs in.
    explicit PacedTicks(CommunicationThread *worker) : ticks(worker, PollTicks::RealClock)
    {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] { due(); });
        follow(ticks.interval());
    }
    ~PacedTicks()
    {
        timer.stop();
        // A tick still on its way posts its answer to the timer, which goes with this object.
        ticks.flush();
    }
    PacedTicks(const PacedTicks &) = delete;
    PacedTicks &operator=(const PacedTicks &) = delete;

private:
    // While the worker does not poll it is asked again this often; its first tick then comes a
    // whole interval after it started polling, as with its own timer.
    static constexpr int IdleCheckMs = 10;

    // The timer keeps the worker's pace; a tick due while the last is still on its way follows it
    // at once, as a late timer fires once. Back-to-back polling needs no timer: each tick's answer
    // sends the next, and the network read inside the tick is where the device gets its time.
    void follow(int newPace)
    {
        pace = newPace;
        owed = false;
        if (pace == 0)
            timer.stop();
        else
            timer.start(pace > 0 ? pace : IdleCheckMs);
        if (pace == 0 && !inFlight)
            send();
    }

    void due()
    {
        if (inFlight)
            owed = true;
        else
            send();
    }

    // One tick at a time, and each answer is taken in this thread, so a tick never comes before
    // this thread's events (the device's among them) have had their turn.
    void send()
    {
        inFlight = true;
        owed = false;
        ticks.tickQueued(pace >= 0, &timer, [this](int newPace) {
            inFlight = false;
            // A new pace restarts the timer, as the worker's own is restarted.
            if (newPace != pace)
                follow(newPace);
            else if (owed || pace == 0)
                send();
        });
    }

    PollTicks ticks;
    QTimer timer;
    int pace = -1;
    bool inFlight = false;
    bool owed = false;
};

} // namespace communication
