#pragma once

// The link worker's poll ticks in the test's hands. While a PollTicks lives, the worker's poll
// timer stays stopped and nothing happens on the link but what the test asks for: a tick is one
// call of timerRead() in the worker's thread. The link's timing rules (a resend on the 7th tick,
// the give-up after five sends) are then counted in ticks, and a loaded machine that delays the
// test's thread cannot let the worker run ahead of the assertions. How long a tick lasts is the
// link benchmark's business; interval() says which pace the worker chose.

#include "communicationthread.h"

#include <QMetaObject>
#include <QThread>

#include <functional>

namespace communication {

class PollTicks
{
public:
    explicit PollTicks(CommunicationThread *worker) : worker(worker)
    {
        run([worker] { worker->setTicksByHand(true); });
    }
    ~PollTicks()
    {
        // A test may have ended the worker's thread; there is no timer left to hand back then.
        if (worker->thread()->isRunning())
            run([w = worker] { w->setTicksByHand(false); });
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

    // The interval in ms the worker polls at (0: back to back), -1 while it does not poll.
    int interval() const
    {
        int ms = 0;
        run([&ms, w = worker] { ms = w->pollMs; });
        return ms;
    }

private:
    void run(const std::function<void()> &work) const
    {
        QMetaObject::invokeMethod(worker, work, Qt::BlockingQueuedConnection);
    }

    CommunicationThread *worker;
};

} // namespace communication
