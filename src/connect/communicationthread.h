#pragma once

#include "communicationfactory.h"
#include "replyparser.h"

#include <QByteArray>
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
    void IOWrite(const QByteArray &bytes);
    // Asks for quietReached(token) once the device has said nothing for QuietTicks reads; a newer
    // request replaces an older one, and closing the link drops it. Strays that come meanwhile are
    // emitted before it.
    void awaitQuiet(int token);

private:
    // Tests count the link's timing rules in ticks instead of measuring them on a clock that a
    // busy machine stretches: their PollTicks keeps the poll timer stopped and calls timerRead()
    // itself. Nothing in the program uses it.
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
    // Reads and dispatches what arrived. `readSomething` tells whether the read brought bytes;
    // true when the bytes read left a reply still incomplete.
    bool parseReplies(bool *readSomething);
    // The parser consumed `count` bytes from position `at` of the receive buffer.
    void consumed(qsizetype at, qsizetype count);
    void dropStray(const ReplyParser::Step &step);
    void countQuietTick(bool readSomething);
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
    QByteArray rxBuffer;
    // How many bytes at the front of rxBuffer were read before the frame in flight was written:
    // they cannot hold its answer.
    qsizetype staleBytes = 0;
    // The pending awaitQuiet() and how many silent reads it still needs; 0 when none is pending.
    int quietToken = 0;
    int quietTicksLeft = 0;
    QByteArray handshakeRequest;
    QByteArray handshakeAnswer;
    QTimer *pollTimer = nullptr;
    // The pace of the polling, -1 while it is stopped.
    int pollMs = -1;
    bool ticksByHand = false;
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
