#ifndef DEVICESESSION_H
#define DEVICESESSION_H

#include "fullread.h"
#include "linklog.h"
#include "transferstate.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTimer;

// The session's and the main window's diagnostics (every reply in hex, the watchdog's expiry, the
// settings file read); off by default, QT_LOGGING_RULES="veltra.session.debug=true" shows them.
Q_DECLARE_LOGGING_CATEGORY(lcSession)

// Like qCDebug(lcSession), with the "[file][line] " head every diagnostic of the program starts
// with; the message is not even formatted while the category is off.
#define SESSION_LOG                                                                                \
    for (bool sessionLogOn = lcSession().isDebugEnabled(); sessionLogOn; sessionLogOn = false)     \
    QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC,                     \
                   lcSession().categoryName())                                                     \
            .debug()                                                                               \
            .noquote()                                                                             \
            .nospace()                                                                             \
        << "[" << communication::sourceName(__FILE__) << "][" << __LINE__ << "] "

// The device-facing half of the main window: it turns an opened link into a connected device
// (handshake, host announcement, full read under a watchdog), acts on every link event and every
// reply of the device, and drives a firmware upgrade packet by packet. It owns no widget: what the
// user is to see leaves as signals, which the main window turns into its message dialog, its busy
// overlay, the title bar's connect button and the refresh of the views. Messages are emitted
// after the session's own state is settled, since the window shows them modally and replies keep
// arriving inside that modal loop.
class DeviceSession : public QObject
{
    Q_OBJECT

public:
    static constexpr int WatchdogMs = 6000;
    static constexpr int CloseAfterTimeoutMs = 300;
    // The user's disconnect closes the link this long after the host-leaves frame went out.
    static constexpr int CloseAfterLeaveMs = 300;
    static constexpr int ReconnectMs = 1500;
    // The block number that the firmware end frame is acknowledged with.
    static constexpr int EndBlock = 0xFF;

    enum State
    {
        NoLink,      // nothing to talk to; replies are dropped
        Opening,     // the user asked for a link; the worker's answer is awaited
        Handshaking, // the handshake request is out
        Announcing,  // the host announcement is out
        Reading,     // the first full read runs
        Connected,   // the model holds the device's state
        Leaving,     // the user disconnects; only the device's good-bye is awaited
        Failed       // the attempt ended with an error; its late replies are dropped
    };
    Q_ENUM(State)

    explicit DeviceSession(QObject *parent = nullptr);

    // The transfer that the title bar starts and this session carries on; not owned.
    void setTransfer(TransferState *state);
    TransferState *transfer() const { return transferState; }

    // Where the link type comes from (LinkUsb 3 or LinkNet 2); the link worker by default.
    void setLinkTypeSource(std::function<int()> source);

    State state() const { return current; }
    bool watchdogRunning() const;
    const FullRead &read() const { return fullRead; }
    bool upgradeRunning() const;

    // The user asked for a link: a new attempt starts, whatever the last one left behind, so that
    // its own failure is told even when the last attempt failed or its good-bye never came.
    void attemptStarts();
    // Link events of the worker (CheckoutCode).
    void linkEvent(int code);
    // One reply of the device, starting with its reply code.
    void reply(const QByteArray &bytes);
    // The device acknowledged the firmware packet in flight, of this block (0xFF: the end frame).
    void upgradeAcknowledged(int block);
    // The link dropped an answer that answered nothing. Counted transfers end on it: the answers
    // they counted may have been one off.
    void strayAnswer();
    // The link has been quiet since awaitQuiet(token).
    void linkQuiet(int token);
    // The user disconnects: the host-leaves frame goes out at once, ahead of whatever the link
    // still waited for, and the link closes CloseAfterLeaveMs later. "连接断开" shows when the
    // device answers, or at the close when it has not.
    void userDisconnects();
    // The program ends: as userDisconnects(), without a message.
    void prepareExit();
    // The watchdog's expiry; public so the main window's slot of the same role can forward.
    void watchdogExpired();

signals:
    void send(const QByteArray &flag, const QByteArray &frame);
    // The host leaves: everything the link still sends or awaits is dropped and this frame goes
    // out at once.
    void leave(const QByteArray &flag, const QByteArray &frame);
    void closeLink();
    void restartLinkLater(int ms);
    void message(const QString &title, const QString &text, int kind);
    void showOverlay(const QString &text);
    void hideOverlay();
    void refreshViews();
    void connected();
    void disconnected();
    void exportBatch();
    void importBatch();
    void exportFull();
    void upgradeProgress(int percent);
    // Asks the link for linkQuiet(token) once the device has gone quiet.
    void awaitQuiet(int token);
    // The device answered the host-leaves frame.
    void goodbyeAnswered();

private:
    // `closeNow`: the link is closed before the message, once the attempt has ended.
    void fail(const QString &text, bool closeNow = false);
    void closeLater(int ms);
    // Stops the watchdog, the read, the transfer and the upgrade of the attempt.
    void endAttempt();
    void startRead(bool watched, bool announce);
    void finishRead(const QByteArray &record);
    void completeRead(const QByteArray &record);
    void onHandshake(const QByteArray &bytes);
    void onReadPacket(const QByteArray &bytes);
    void onReadAll(const QByteArray &bytes);
    void onResetDone();
    void onLeft();
    // Transfers started by the title bar.
    void onRecallPacket(const QByteArray &bytes);
    void onRecall(const QByteArray &bytes);
    void onStored();
    void onExportPacket(const QByteArray &bytes);
    void onModeRead(const QByteArray &bytes);
    void onDownloadAck();
    void onImportAck();
    void onUpgradeStart();
    void finishUpgrade();
    void endTransferWithError();
    void loadRecalledMode(const QByteArray &record);
    void completeRecall(const QByteArray &record);
    // Export and import: `next` after a mode, `last` instead once the link is quiet after the
    // last mode.
    void afterLastMode(TransferState::Kind kind, const std::function<void()> &last,
                       const std::function<void()> &next);
    // The read that follows a download found the file in the device, or not.
    void finishDownload(bool taken);
    void sendUpgradePacket();
    bool modeInRange() const;
    // A transfer that counts the device's answers ends only once the link has gone quiet after
    // the last of them: an answer coming then means one was counted that answered something
    // else. `done` completes the transfer; a stray answer first ends it unfinished instead.
    void afterQuiet(std::function<void()> done);
    bool countingAnswers() const;
    void readUnfinished();
    // After a failure the device may hold what the window does not show: its current setting is
    // read again. When that read fails as well, the link is closed instead, so that the next
    // connect reads it; false then.
    bool readAgain();
    // The user's disconnect has run its time: the link closes.
    void leaveTimeUp();
    // The good-bye of a disconnect, answered or not: the user is told once.
    void tellLeft();

    State current = NoLink;
    QTimer *watchdog = nullptr;
    // Runs from the user's disconnect to the close of the link.
    QTimer *leaveTimer = nullptr;
    FullRead fullRead;
    // The read now running reports its success (the one after connecting or a factory reset;
    // the refill after an import does not).
    bool announceRead = true;
    // The read now running puts the window right after a failure (readAgain).
    bool readingAgain = false;
    QPointer<TransferState> transferState;
    std::function<int()> linkType;
    int imageSize = 0;
    // The firmware block of the packet in flight; its acknowledgement must name it.
    int blockAwaited = -1;
    bool endSent = false;
    // What completes a counted transfer once the link is quiet, and the token it waits for.
    std::function<void()> settle;
    int quietToken = 0;
    bool exiting = false;
};

#endif // DEVICESESSION_H
