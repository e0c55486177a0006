// The simulated amplifier: serves the device protocol on a loopback TCP port and on a local
// socket that the hidapi stand-in (hidstandin) connects to, keeps the whole device state and can
// be told to misbehave.
#pragma once

#include "amplifier.h"
#include "devicestate.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QLocalServer;
class QTcpServer;

namespace ampsim {

class Endpoint;

// Fault switches. Every switch is off by default; change them at any time, they act on the next
// frame or reply.
struct Faults
{
    // Never answer anything (frames are still decoded and counted, but not acted upon).
    bool silent = false;
    // Act on a frame only at its k-th identical arrival (1 = at once). The host resends an
    // unanswered frame unchanged, so k = 2 answers the first resend. The count restarts after
    // the frame was answered.
    int answerOnSend = 1;
    // Send the next n data replies (short and long replies: packets, records) with a wrong
    // checksum; -1 corrupts every data reply, 0 none.
    int badChecksumReplies = 0;
    // TCP only: send each reply in pieces of this many bytes, splitPauseMs apart (0 = whole).
    int splitBytes = 0;
    int splitPauseMs = 15;
    // Put this many garbage bytes after every reply (over USB as reports of their own). The
    // garbage never holds a frame head or the handshake answer.
    int garbageBytes = 0;
    // Answer the handshake request with a wrong answer that starts with the right first byte.
    bool wrongHandshake = false;
    // Hold every reply back this long before sending it.
    int latencyMs = 0;
    // During a firmware upgrade over USB: when the first packet of this block arrives, drop the
    // USB endpoint without acting on the packet and bring it back after usbDropMs. -1 = off. The
    // switch disarms itself after one drop. The device keeps the image received so far.
    int usbDropAtBlock = -1;
    int usbDropMs = 500;
    // Freeze the device for pauseMs, as a process stopped and continued (SIGSTOP, SIGCONT) would
    // be: from the frame that triggers it on, no frame is handled and no reply byte leaves;
    // replies already on their way (split or held back by latency) go out that much later. What
    // arrives meanwhile is kept and handled afterwards in arrival order, behind the triggering
    // frame, each as it would have been without the pause. Each trigger disarms itself.
    // Trigger: the first firmware packet of this block, on either link; -1 = off.
    int pauseAtBlock = -1;
    // Trigger: counts good frames down on either link and fires at the one that brings it to 0,
    // so setting it to n pauses at the n-th frame from then on (1 = the next); 0 = off.
    int pauseAtFrame = 0;
    int pauseMs = 1000;
    // Answer one frame twice, as an amplifier with a firmware fault does: the frame is acted upon
    // once, and every reply it produces is sent a second time, with the same bytes (a wrong sum
    // or handshake answer included, without using up another badChecksumReplies count). Counts
    // good frames like pauseAtFrame: n sends the answer to the n-th frame from then on twice; 0 =
    // off. A frame that gets no answer (unknown, or held back by another switch) spends it with
    // nothing to repeat. Disarms itself.
    int duplicateAtFrame = 0;
    // The copy leaves this long after the first answer (0 = right behind it). Meanwhile later
    // frames are handled and answered as usual; when its time comes the copy goes out like any
    // reply (latency, pieces, garbage), and a pause holds it back like a reply on its way.
    int duplicateDelayMs = 0;
    // Never acknowledge the firmware end frame; the device still acts on it.
    bool noEndAck = false;
    // TCP only: send each reply alone. By default the device pads its replies on the network as it
    // does over USB, with zeros to whole 64-byte reports, as one that passes its USB reports
    // unchanged to the network does; the pieces of splitBytes are cut from that padded stream.
    bool bareNetwork = false;
    // Lose one frame on the way: counts good frames like pauseAtFrame (and along with it), and the
    // frame that brings it to 0 never reaches the device: it is neither acted upon nor answered,
    // starts no pause and spends a duplicateAtFrame aimed at it with nothing to repeat. The host's
    // next copy of it is a new frame. 0 = off; disarms itself.
    int loseAtFrame = 0;
    // Acknowledge every packet of a one-mode download (FD) and of a whole-machine import (F1) as
    // usual, but store nothing: the current setting or the mode stays what it was when the record
    // is complete. Acts on every such transfer while it is on.
    bool ackWithoutStoring = false;
};

// Counters for tests and for the log.
struct Counters
{
    int framesReceived = 0;    // frames with a good checksum (and handshake requests)
    int framesBadChecksum = 0; // frames ignored because of their checksum
    int framesIgnored = 0;     // good frames held back by a fault or not understood
    int repliesSent = 0;
    int usbDrops = 0;
    int pauses = 0;
    int duplicates = 0;       // frames whose answer was sent a second time
    int framesLost = 0;       // good frames lost on the way (loseAtFrame)
    int recordsDiscarded = 0; // downloaded or imported records acknowledged but not stored
};

class Simulator : public QObject
{
    Q_OBJECT
public:
    explicit Simulator(QObject *parent = nullptr);
    ~Simulator() override;

    // TCP server on 127.0.0.1; port 0 picks a free port. Returns false when the port is taken.
    bool listenTcp(quint16 port = 0);
    quint16 tcpPort() const;
    void stopTcp();

    // USB endpoint for the hidapi stand-in, a local socket at socketPath, usable by this user
    // only. A stale socket file is replaced; one that another simulator still answers on is
    // not, and gives false like any other failure to listen.
    bool listenHid(const QString &socketPath);
    // Drops the USB endpoint: open stand-in handles read -1 from then on and hid_open fails
    // until listenHid() is called again.
    void stopHid();
    bool hidListening() const;
    QString hidSocketPath() const;

    Faults &faults();
    const Counters &counters() const;

    // The device state. Changes made through state() are seen by the next reply; call
    // stateChanged() afterwards to have them written to the state file.
    DeviceState &state();
    const DeviceState &state() const;
    void stateChanged();
    // Back to the factory state (the same as the device's factory-reset command).
    void factoryReset();

    // Keeps the device state in this file: loads it now and writes it (atomically) after every
    // change. A missing file is no error (factory state, written at the first change). A short
    // or corrupt file gives false with the reason in *error; the factory state is used and the
    // file is left alone until the state changes.
    bool setStateFile(const QString &path, QString *error = nullptr);

    // Firmware received since the last upgrade start command.
    QByteArray firmwareImage() const;
    int firmwareBytesReceived() const;
    // SHA-256 of firmwareImage().
    QByteArray firmwareChecksum() const;
    bool firmwareComplete() const; // the end frame was taken: the image arrived whole
    bool upgrading() const;        // from the upgrade start to its end frame or a handshake
    bool isPaused() const;         // a pause (Faults::pauseAtBlock, pauseAtFrame) is on

signals:
    // Every frame that the device decoded (good checksum), before faults are applied.
    void frameReceived(const QByteArray &frame);
    void replySent(const QByteArray &reply);
    void firmwareFinished();
    void hidDropped();
    void hidRestored();
    // A pause begins at its triggering frame (already in frameReceived, not yet handled).
    void paused();
    // The pause is over: what was on its way is on its way again; the triggering frame and the
    // kept input are handled right after this signal.
    void resumed();
    // Human-readable events (state file problems, drops); the ampsim program prints them.
    void logMessage(const QString &text);

private:
    friend class Endpoint;
    struct HeldInput
    {
        QPointer<Endpoint> from;
        QByteArray bytes;
    };

    struct PendingCopy
    {
        QPointer<Endpoint> to;
        QList<Reply> replies;
        qint64 due; // on copyClock
    };

    void handleFrame(Endpoint *from, const QByteArray &frame);
    void actOn(Endpoint *from, const QByteArray &frame, bool duplicate);
    // A packet of a one-mode download or of a whole-machine import.
    bool storesRecord(const QByteArray &frame) const;
    bool pauseDue(const QByteArray &frame);
    void startPause(Endpoint *from, const QByteArray &frame, bool duplicate);
    void endPause();
    // Input stops at the device while it is paused, and behind input kept from a pause.
    bool holdsInput() const;
    void hold(Endpoint *from, const QByteArray &bytes);
    // The replies as the device sends them, with the switches that change their bytes applied.
    QList<Reply> dressed(const QList<Reply> &replies);
    void transmit(Endpoint *to, const QList<Reply> &replies);
    void sendAgain(Endpoint *to, const QList<Reply> &replies, const QByteArray &frame);
    void sendDueCopies();
    QByteArray garbage();
    void dropUsb();
    void closeEndpoints(bool usb);
    void saveState();
    void onTcpConnection();
    void onHidConnection();

    Amplifier amp;
    Faults faultSwitches;
    Counters count;
    QTcpServer *tcpServer = nullptr;
    QLocalServer *hidServer = nullptr;
    QString hidPath;
    QString statePath;
    bool stateSaveFailing = false;
    QList<Endpoint *> endpoints;
    QList<QPair<QByteArray, int>> sendCounts;
    quint32 garbageSeed = 0x2545F491u;
    bool pausing = false;
    QTimer pauseTimer;
    QElapsedTimer pauseClock;
    QPointer<Endpoint> pausedFrom;
    QByteArray pausedFrame;
    bool pausedDuplicate = false;
    QList<HeldInput> heldInput;
    // Copies waiting for their time, earliest first.
    QList<PendingCopy> pendingCopies;
    QTimer copyTimer;
    QElapsedTimer copyClock;
};

} // namespace ampsim
