#pragma once

// What the link worker tells the GUI thread, recorded in the test's thread (the signals arrive
// queued, as they reach the main window), and a way to run code in the worker's thread.

#include "communicationthread.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <functional>

struct LinkEvents : QObject
{
    QList<int> checkouts;
    QList<qint64> checkoutTimes; // on the clock of `clock`
    QList<QByteArray> replies;
    int upgradeRequests = 0;
    QList<int> upgradeBlocks;
    QList<QByteArray> strays;
    QList<int> quiets;
    std::function<void(int)> onCheckout;
    QElapsedTimer clock;

    explicit LinkEvents(communication::CommunicationThread *worker)
    {
        using communication::CommunicationThread;
        clock.start();
        connect(worker, &CommunicationThread::CommunicationCheckout, this, [this](int code) {
            checkouts.append(code);
            checkoutTimes.append(clock.elapsed());
            if (onCheckout)
                onCheckout(code);
        });
        connect(worker, &CommunicationThread::ReadyRead, this,
                [this](const QByteArray &reply) { replies.append(reply); });
        connect(worker, &CommunicationThread::updataFile, this, [this](int block) {
            ++upgradeRequests;
            upgradeBlocks.append(block);
        });
        connect(worker, &CommunicationThread::strayAnswer, this,
                [this](const QByteArray &bytes) { strays.append(bytes); });
        connect(worker, &CommunicationThread::quietReached, this,
                [this](int token) { quiets.append(token); });
    }

    void clear()
    {
        checkouts.clear();
        checkoutTimes.clear();
        replies.clear();
        upgradeRequests = 0;
        upgradeBlocks.clear();
        strays.clear();
        quiets.clear();
        onCheckout = nullptr;
    }
};

// Runs `work` in the worker's thread and returns when it is done.
inline void inWorker(communication::CommunicationThread *worker, const std::function<void()> &work)
{
    QMetaObject::invokeMethod(worker, work, Qt::BlockingQueuedConnection);
}
