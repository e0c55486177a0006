#pragma once

#include "communicationfactory.h"
#include "replyparser.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <atomic>
#include <tuple>
#include <utility>

class QTimer;

namespace communication {

class CommunicationManage;

// The one worker of the device link. It lives in a thread of its own and owns everything that
// touches the amplifier: the link, the send queue (one frame in flight, acknowledged by the
// device before the next goes out), resends, the give-up and the reply parsing. Requests arrive
// as queued calls of its slots and results leave as signals.
class CommunicationThread : public QObject
{
    Q_OBJECT

public:
    // A frame waits timeoutClass + 2 poll ticks for its acknowledgement.
    static constexpr int NormalClass = 5;
    static constexpr int SlowClass = 15;
    static constexpr int MaxSends = 5;
    static constexpr int UsbTickMs = 80;
    static constexpr int NetTickMs = 0;
    static constexpr int ReconnectTickMs = 12;
    // Ticks in a row that read nothing before the link counts as quiet (awaitQuiet).
    static constexpr int QuietTicks = 2;
    // Ticks after awaitQuiet() within which the link must have gone quiet; a device still sending
    // after them is given up as one that does not answer. As long as the longest a request may
    // go unanswered (five sends of the slow class, about 6.8 s): a duplicate of the longest record
    // in small pieces, or several duplicates, take a fraction of it.
    static constexpr int QuietLimitTicks = MaxSends * (SlowClass + 2);

    // Called from the GUI thread only; the first call starts the worker's thread.
    static CommunicationThread *getInstance();

    int getLinkType() const;

    // The bytes 35 82 k, kept with the link although the program itself sends none of them.
    QByteArray tagBytes(quint8 k) const;

    // A link is up. Written by the worker, read from the GUI thread.
    static std::atomic<bool> linkActive;

    // Calls one of the worker's slots in the worker's thread, queued behind the requests before
    // it, from whatever thread the caller is in: the one way to reach the slots by hand.
    template <typename... Params, typename... Args>
    static void queue(void (CommunicationThread::*slot)(Params...), Args &&...args)
    {
        CommunicationThread *worker = getInstance();
        QMetaObject::invokeMethod(
            worker,
            [worker, slot, call = std::make_tuple(std::forward<Args>(args)...)] {
                std::apply([worker, slot](const auto &...a) { (worker->*slot)(a...); }, call);
            },
            Qt::QueuedConnection);
    }

signals:
    void CommunicationCheckout(int code);
    void ReadyRead(const QByteArray &reply);
    // The device acknowledged the firmware packet in flight, of this block (0xFF: the end frame).
    void updataFile(int block);
    // An answer that answers nothing: read while no request awaited one, or before the request in
    // flight was written, or naming another request. It is dropped and moves nothing on; a
    // transfer that counts its answers has miscounted when one comes.
    void strayAnswer(const QByteArray &bytes);
    // The link has been quiet since awaitQuiet(token): QuietTicks reads in a row brought nothing.
    void quietReached(int token);

public slots:
    // Closes the link. The queue, the frame in flight and the counters survive while a firmware
    // upgrade runs, and also for the first close after a link loss that happened during one: the
    // main window clears the upgrade flag right after requesting this close, possibly before it
    // runs here.
    void Close();
    void UsbNetInit(int type);
    // Reopens the link of the last UsbNetInit and resends the frame in flight.
    void reStart();
    void DataWrite();
    void OnWrite();
    void timerRead();
    void WriteData(const QByteArray &flag, const QByteArray &data);
    // The host leaves: what waits to be sent, the frame in flight, the wait for answers to its
    // extra copies and a wait for quiet are dropped, and this frame goes out at once. Nothing the
    // link still waited for may keep the device from hearing it before the link closes.
    void Leave(const QByteArray &flag, const QByteArray &data);
    void IOWrite(const QByteArray &bytes);
    // Asks for quietReached(token) once the device has said nothing for QuietTicks reads; a newer
    // request replaces an older one, and closing the link drops it. Strays that come meanwhile are
    // emitted before it. A device that is not quiet within QuietLimitTicks is given up: the link
    // closes with CheckoutNoReply, as after five unanswered sends.
    void awaitQuiet(int token);

private:
    // Tests count the link's timing rules in ticks instead of measuring them on a clock that a
    // busy machine stretches: their PollTicks keeps the poll timer stopped and calls timerRead()
    // itself, and moves the worker's clock (nowMs) by hand. Nothing in the program uses it.
    friend class PollTicks;

    CommunicationThread();

    // The poll timer is only ever run through these, so that the pace it keeps is known even
    // while the ticks are driven by hand.
    void startPolling(int intervalMs);
    void stopPolling();
    void setTicksByHand(bool byHand);

    void closeLink(bool keepTransfer);
    bool createLink();
    void releaseManager();
    void sendHead(bool fromAcknowledgement);
    // Writes the frame in flight (again) and counts the copy when it reached the transport.
    void writeInFlight();
    void acknowledge();
    // Something is awaited from the device: the answer to the frame in flight, or the answers to
    // the extra copies of the last one.
    bool awaitingDevice() const;
    // Poll ticks without a word from the device before the wait for it is over.
    int waitTicks() const;
    // The device answered, or the host wrote to it: the wait for the device starts again.
    void restartWait();
    // Counts one more tick of the wait; past its end tickCount is -1, and checkResend() acts.
    void countWaitTick();
    // Whether this poll ends a tick of a wait whose last tick ended at `since` (then moved on).
    // Over USB every poll is a tick. A network read returns as soon as anything arrives: one that
    // brought nothing has waited its whole ReadWaitMs and is a tick, one that brought bytes
    // answering nothing ends a tick only once ReadWaitMs have passed since the last. Padding and
    // noise in small pieces thus count as the time they take, as silence does.
    bool tickPassed(qint64 &since, bool readSomething);
    // Milliseconds on the worker's monotonic clock; the test's while PollTicks drives it.
    qint64 nowMs() const;
    // Hands the clock to the test or back; either way it goes on from where it was.
    void setClockByHand(bool byHand);
    // Reads and dispatches what arrived; true when the read brought bytes.
    bool parseReplies();
    // The parser consumed `count` bytes from position `at` of the receive buffer.
    void consumed(qsizetype at, qsizetype count);
    void dropStray(const ReplyParser::Step &step);
    void countQuietTick(bool readSomething);
    // Writes the host-leaves frame, closes the link and reports that the device does not answer.
    void giveUp(const QString &reason);
    // True when the reply is an answer to an extra copy of the frame acknowledged last; it is
    // then used up.
    bool takeEcho(const ReplyParser::Step &step);
    void forgetEchoes();
    // No more answers to the frame acknowledged last are awaited: the next frame goes.
    void endEchoWait();
    void checkResend();
    void onManagerException(int code);
    bool trafficState() const;
    // Emits the checkout and logs it with the reason the transport gave, if any.
    void reportCheckout(CheckoutCode code, const QString &reason = QString());
    QString transportReason() const;
    // Slots run in the worker's thread only; everything they touch belongs to it.
    void assertWorkerThread() const;
    // Stops the poll timer, closes the link and ends the thread; runs when the application quits.
    static void stopWorker();

    CommunicationManage *manager = nullptr;
    std::atomic<int> linkType{LinkNone};
    QByteArray flagInFlight;
    QByteArray frameInFlight;
    int sendCount = 0;
    // Copies of the frame in flight that reached the transport. The device answers each copy it
    // gets, and no answer says which copy it answers.
    int copiesWritten = 0;
    // The frame acknowledged last and how many answers to its other copies may still come. The
    // next frame waits for them: sent earlier, it could be taken as answered by one of them.
    QByteArray echoFlag;
    QByteArray echoFrame;
    int echoesAwaited = 0;
    int timeoutClass = 0;
    int tickCount = 0;
    // When the last tick of the wait ended, on nowMs().
    qint64 waitTickSince = 0;
    // The longest the data reply in progress has been since the wait last started (see
    // ReplyParser::pending). A reply that grows beyond it starts the wait again, however many
    // reads it takes to come in; bytes that leave it no longer are no progress, so noise that
    // keeps the first bytes of a tag waiting cannot hold the wait open.
    qsizetype progressMark = 0;
    // Set when the wait starts again during a poll: that poll's read counts for the new wait.
    bool waitRestarted = false;
    QByteArray rxBuffer;
    // How many bytes at the front of rxBuffer were read before the frame in flight was written:
    // they cannot hold its answer.
    qsizetype staleBytes = 0;
    // The pending awaitQuiet() and how many silent reads it still needs; 0 when none is pending.
    int quietToken = 0;
    int quietTicksLeft = 0;
    // Ticks since awaitQuiet(), counted as the wait for an answer counts them, and when the last
    // of them ended.
    int quietTicksSpent = 0;
    qint64 quietTickSince = 0;
    QByteArray handshakeRequest;
    QByteArray handshakeAnswer;
    QTimer *pollTimer = nullptr;
    // The pace of the polling, -1 while it is stopped.
    int pollMs = -1;
    bool ticksByHand = false;
    QElapsedTimer clock;
    qint64 clockOffsetMs = 0;
    // While set, nowMs() is handClockMs, which only the test moves.
    bool clockByHand = false;
    qint64 handClockMs = 0;
    // Set when the link is lost during a firmware upgrade; the next close keeps the transfer.
    bool holdTransfer = false;
    // Why the link last failed, kept after the transport is gone.
    QString linkError;

    // The frames waiting to be sent, oldest first, and their flags: entry i of one belongs to
    // entry i of the other.
    QList<QByteArray> frameQueue;
    QList<QByteArray> flagQueue;
};

} // namespace communication
