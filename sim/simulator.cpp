#include "simulator.h"

#include "framereader.h"
#include "protocol.h"
#include "replybuilder.h"
#include "statefile.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace ampsim {

// One host connection: a TCP client or one open stand-in handle. It cuts frames out of what
// arrives and sends the replies in order, each at its due time.
class Endpoint : public QObject
{
public:
    Endpoint(Simulator *owner, QIODevice *io, bool usb)
        : QObject(owner), sim(owner), io(io), usb(usb)
    {
        io->setParent(this);
        clock.start();
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, &Endpoint::flush);
        connect(io, &QIODevice::readyRead, this, &Endpoint::onReadyRead);
    }

    bool isUsb() const { return usb; }
    bool isOpen() const { return !closed; }

    void close()
    {
        if (closed)
            return;
        closed = true;
        timer.stop();
        outbox.clear();
        if (auto *tcp = qobject_cast<QTcpSocket *>(io))
            tcp->abort();
        else if (auto *local = qobject_cast<QLocalSocket *>(io))
            local->abort();
        deleteLater();
    }

    // Queues bytes to go out delayMs from now, or delayMs after the bytes queued before them,
    // never ahead of those.
    void enqueue(const QByteArray &bytes, int delayMs, bool afterPrevious = false)
    {
        const qint64 now = clock.elapsed();
        const qint64 previous = outbox.isEmpty() ? now : qMax(now, lastDue);
        lastDue = afterPrevious ? previous + delayMs : qMax(now + delayMs, previous);
        outbox.append({lastDue, bytes});
        flush();
    }

    // Handles what arrived after what came before it, up to the frame that starts a pause.
    void take(const QByteArray &bytes)
    {
        if (usb)
            reportBuffer.append(bytes);
        else
            reader.feed(bytes);
        handleInput();
    }

    // Handles the input not yet handled; a pause stops it where it is, to go on from there.
    void handleInput()
    {
        drain();
        // The stand-in writes whole reports; each holds one frame at its start and padding.
        while (usb && !closed && !sim->isPaused() && reportBuffer.size() >= protocol::ReportSize) {
            reader.clear();
            reader.feed(reportBuffer.left(protocol::ReportSize));
            reportBuffer.remove(0, protocol::ReportSize);
            drain();
        }
    }

    // Everything queued waits as long as the device stood still, so split pieces and held-back
    // replies keep their spacing.
    void postpone(qint64 ms)
    {
        for (Chunk &c : outbox)
            c.due += ms;
        lastDue += ms;
        flush();
    }

private:
    struct Chunk
    {
        qint64 due;
        QByteArray bytes;
    };

    void onReadyRead()
    {
        const QByteArray bytes = io->readAll();
        if (sim->holdsInput())
            sim->hold(this, bytes);
        else
            take(bytes);
    }

    void drain()
    {
        QByteArray frame;
        while (!closed && !sim->isPaused()) {
            const FrameReader::Result r = reader.next(&frame, sim->amp.upgrading());
            if (r == FrameReader::Result::NeedMore)
                return;
            if (r == FrameReader::Result::BadChecksum) {
                ++sim->count.framesBadChecksum;
                continue;
            }
            sim->handleFrame(this, frame);
        }
    }

    void flush()
    {
        if (closed || sim->isPaused())
            return;
        const qint64 now = clock.elapsed();
        while (!outbox.isEmpty() && outbox.first().due <= now)
            io->write(outbox.takeFirst().bytes);
        if (!outbox.isEmpty())
            timer.start(int(outbox.first().due - now));
    }

    Simulator *sim;
    QIODevice *io;
    bool usb;
    bool closed = false;
    FrameReader reader;
    QByteArray reportBuffer;
    QList<Chunk> outbox;
    qint64 lastDue = 0;
    QElapsedTimer clock;
    QTimer timer;
};

Simulator::Simulator(QObject *parent) : QObject(parent)
{
    pauseTimer.setSingleShot(true);
    pauseTimer.setTimerType(Qt::PreciseTimer);
    connect(&pauseTimer, &QTimer::timeout, this, &Simulator::endPause);
    copyTimer.setSingleShot(true);
    copyTimer.setTimerType(Qt::PreciseTimer);
    connect(&copyTimer, &QTimer::timeout, this, &Simulator::sendDueCopies);
    copyClock.start();
}

Simulator::~Simulator()
{
    stopHid();
    stopTcp();
}

bool Simulator::listenTcp(quint16 port)
{
    stopTcp();
    tcpServer = new QTcpServer(this);
    connect(tcpServer, &QTcpServer::newConnection, this, &Simulator::onTcpConnection);
    if (!tcpServer->listen(QHostAddress::LocalHost, port)) {
        emit logMessage(QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                            .arg(port)
                            .arg(tcpServer->errorString()));
        delete tcpServer;
        tcpServer = nullptr;
        return false;
    }
    return true;
}

quint16 Simulator::tcpPort() const
{
    return tcpServer ? tcpServer->serverPort() : 0;
}

void Simulator::closeEndpoints(bool usb)
{
    const auto onLink = [usb](Endpoint *e) { return e->isUsb() == usb; };
    // Closing a connection runs its disconnect handler at once, which takes it off the list.
    const QList<Endpoint *> open = endpoints;
    for (Endpoint *e : open) {
        if (onLink(e))
            e->close();
    }
    endpoints.erase(std::remove_if(endpoints.begin(), endpoints.end(), onLink), endpoints.end());
}

void Simulator::stopTcp()
{
    closeEndpoints(false);
    delete tcpServer;
    tcpServer = nullptr;
}

bool Simulator::listenHid(const QString &socketPath)
{
    if (hidServer && socketPath == hidPath)
        return true;
    stopHid();
    hidServer = new QLocalServer(this);
    hidServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(hidServer, &QLocalServer::newConnection, this, &Simulator::onHidConnection);
    {
        // A socket file nobody answers on is left over from an earlier run and may go; one that
        // answers belongs to a simulator that is still running.
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        if (probe.waitForConnected(200)) {
            emit logMessage(QStringLiteral("%1 is in use by another simulator").arg(socketPath));
            delete hidServer;
            hidServer = nullptr;
            return false;
        }
    }
    QLocalServer::removeServer(socketPath);
    if (!hidServer->listen(socketPath)) {
        emit logMessage(
            QStringLiteral("cannot listen on %1: %2").arg(socketPath, hidServer->errorString()));
        delete hidServer;
        hidServer = nullptr;
        return false;
    }
    hidPath = socketPath;
    return true;
}

void Simulator::stopHid()
{
    closeEndpoints(true);
    if (hidServer) {
        hidServer->close();
        delete hidServer;
        hidServer = nullptr;
        QFile::remove(hidPath);
    }
}

bool Simulator::hidListening() const
{
    return hidServer != nullptr;
}

QString Simulator::hidSocketPath() const
{
    return hidPath;
}

Faults &Simulator::faults()
{
    return faultSwitches;
}

const Counters &Simulator::counters() const
{
    return count;
}

DeviceState &Simulator::state()
{
    return amp.state;
}

const DeviceState &Simulator::state() const
{
    return amp.state;
}

void Simulator::stateChanged()
{
    saveState();
}

void Simulator::factoryReset()
{
    amp.factoryReset();
    saveState();
}

bool Simulator::setStateFile(const QString &path, QString *error)
{
    statePath = path;
    stateSaveFailing = false;
    if (!QFile::exists(path))
        return true;
    QString why;
    DeviceState loaded = DeviceState::factory();
    if (!StateFile::load(path, &loaded, &why)) {
        amp.factoryReset();
        emit logMessage(QStringLiteral("%1; starting from the factory state").arg(why));
        if (error)
            *error = why;
        return false;
    }
    amp.state = loaded;
    return true;
}

QByteArray Simulator::firmwareImage() const
{
    return amp.firmware();
}

int Simulator::firmwareBytesReceived() const
{
    return int(amp.firmware().size());
}

QByteArray Simulator::firmwareChecksum() const
{
    return QCryptographicHash::hash(amp.firmware(), QCryptographicHash::Sha256);
}

bool Simulator::firmwareComplete() const
{
    return amp.firmwareComplete();
}

bool Simulator::upgrading() const
{
    return amp.upgrading();
}

bool Simulator::isPaused() const
{
    return pausing;
}

void Simulator::onTcpConnection()
{
    while (tcpServer && tcpServer->hasPendingConnections()) {
        QTcpSocket *socket = tcpServer->nextPendingConnection();
        // A device sends each reply as it is ready; pieces of a split reply must stay apart.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto *e = new Endpoint(this, socket, false);
        endpoints.append(e);
        connect(socket, &QTcpSocket::disconnected, e, [this, e] {
            endpoints.removeAll(e);
            e->close();
        });
    }
}

void Simulator::onHidConnection()
{
    while (hidServer && hidServer->hasPendingConnections()) {
        QLocalSocket *socket = hidServer->nextPendingConnection();
        auto *e = new Endpoint(this, socket, true);
        endpoints.append(e);
        connect(socket, &QLocalSocket::disconnected, e, [this, e] {
            endpoints.removeAll(e);
            e->close();
        });
    }
}

void Simulator::handleFrame(Endpoint *from, const QByteArray &frame)
{
    ++count.framesReceived;
    emit frameReceived(frame);
    // Counted here, as the pause is, so a frame that starts a pause keeps its place in the count.
    const bool duplicate =
        faultSwitches.duplicateAtFrame > 0 && --faultSwitches.duplicateAtFrame == 0;
    if (faultSwitches.loseAtFrame > 0 && --faultSwitches.loseAtFrame == 0) {
        // It keeps its place in the frame counts, but the device never gets it: a pause due at it
        // is spent, one waiting for a firmware block waits for the packet the device does get.
        if (faultSwitches.pauseAtFrame > 0)
            --faultSwitches.pauseAtFrame;
        ++count.framesLost;
        emit logMessage(
            QStringLiteral("lost %1 on the way").arg(QString::fromLatin1(frame.toHex(' '))));
        if (duplicate)
            emit logMessage(QStringLiteral("no answer to %1 to send twice")
                                .arg(QString::fromLatin1(frame.toHex(' '))));
        return;
    }
    if (pauseDue(frame)) {
        startPause(from, frame, duplicate);
        return;
    }
    actOn(from, frame, duplicate);
}

void Simulator::actOn(Endpoint *from, const QByteArray &frame, bool duplicate)
{
    // Whatever keeps the frame from being answered, it was the one to answer twice.
    const auto nothingToRepeat = [&] {
        if (duplicate)
            emit logMessage(QStringLiteral("no answer to %1 to send twice")
                                .arg(QString::fromLatin1(frame.toHex(' '))));
    };
    if (faultSwitches.silent) {
        ++count.framesIgnored;
        nothingToRepeat();
        return;
    }
    if (faultSwitches.answerOnSend > 1) {
        auto it = std::find_if(sendCounts.begin(), sendCounts.end(),
                               [&](const QPair<QByteArray, int> &c) { return c.first == frame; });
        if (it == sendCounts.end()) {
            sendCounts.append({frame, 0});
            if (sendCounts.size() > 64)
                sendCounts.removeFirst();
            it = sendCounts.end() - 1;
        }
        if (++it->second < faultSwitches.answerOnSend) {
            ++count.framesIgnored;
            nothingToRepeat();
            return;
        }
        sendCounts.erase(it);
    }
    int block = -1;
    if (from->isUsb() && faultSwitches.usbDropAtBlock >= 0 && amp.isFirmwarePacket(frame, &block) &&
        block == faultSwitches.usbDropAtBlock) {
        faultSwitches.usbDropAtBlock = -1;
        dropUsb();
        nothingToRepeat();
        return;
    }
    const bool wasComplete = amp.firmwareComplete();
    const bool keepState = faultSwitches.ackWithoutStoring && storesRecord(frame);
    const DeviceState before = keepState ? amp.state : DeviceState();
    bool changed = false;
    QList<Reply> replies = amp.handle(frame, &changed);
    if (keepState && changed) {
        // The record is complete and acknowledged like any other, and dropped.
        amp.state = before;
        changed = false;
        ++count.recordsDiscarded;
        emit logMessage(QStringLiteral("acknowledged %1 but stored nothing")
                            .arg(QString::fromLatin1(frame.toHex(' '))));
    }
    if (changed)
        saveState();
    if (faultSwitches.noEndAck && Amplifier::isEndFrame(frame))
        replies.clear();
    if (replies.isEmpty()) {
        ++count.framesIgnored;
        nothingToRepeat();
    }
    const QList<Reply> sent = dressed(replies);
    transmit(from, sent);
    if (duplicate && !sent.isEmpty())
        sendAgain(from, sent, frame);
    if (!wasComplete && amp.firmwareComplete()) {
        emit logMessage(QStringLiteral("firmware received: %1 bytes, SHA-256 %2")
                            .arg(amp.firmware().size())
                            .arg(QString::fromLatin1(firmwareChecksum().toHex())));
        emit firmwareFinished();
    }
}

bool Simulator::storesRecord(const QByteArray &frame) const
{
    // During an upgrade every frame is a firmware packet: one of block FD or F1 starts the same
    // way and stores no record.
    if (amp.upgrading() || frame.size() < 6 || !frame.startsWith(protocol::FrameHead))
        return false;
    const auto command = std::uint8_t(frame.at(4));
    return command == protocol::CmdDownload || command == protocol::CmdImport;
}

QByteArray Simulator::garbage()
{
    QByteArray out;
    for (int i = 0; i < faultSwitches.garbageBytes; ++i) {
        garbageSeed ^= garbageSeed << 13;
        garbageSeed ^= garbageSeed >> 17;
        garbageSeed ^= garbageSeed << 5;
        auto b = std::uint8_t(garbageSeed);
        // No byte that could start a frame head, an upgrade reply or the handshake answer.
        if (b == 0xF0 || b == protocol::HandshakeAnswer.at(0))
            b = 0x11;
        out.append(char(b));
    }
    return out;
}

QList<Reply> Simulator::dressed(const QList<Reply> &replies)
{
    QList<Reply> out = replies;
    for (Reply &reply : out) {
        if (reply.kind == ReplyKind::Handshake && faultSwitches.wrongHandshake)
            reply.bytes = ReplyBuilder::handshake(true);
        if (reply.kind == ReplyKind::Data && faultSwitches.badChecksumReplies != 0) {
            reply.bytes = ReplyBuilder::withBadChecksum(reply.bytes);
            if (faultSwitches.badChecksumReplies > 0)
                --faultSwitches.badChecksumReplies;
        }
    }
    return out;
}

void Simulator::transmit(Endpoint *to, const QList<Reply> &replies)
{
    for (const Reply &reply : replies) {
        const QByteArray &bytes = reply.bytes;
        const QByteArray wire =
            to->isUsb() || !faultSwitches.bareNetwork ? ReplyBuilder::padded(bytes) : bytes;
        if (!to->isUsb() && faultSwitches.splitBytes > 0) {
            for (int pos = 0; pos < wire.size(); pos += faultSwitches.splitBytes) {
                if (pos == 0)
                    to->enqueue(wire.mid(pos, faultSwitches.splitBytes), faultSwitches.latencyMs);
                else
                    to->enqueue(wire.mid(pos, faultSwitches.splitBytes), faultSwitches.splitPauseMs,
                                true);
            }
        } else {
            to->enqueue(wire, faultSwitches.latencyMs);
        }
        if (faultSwitches.garbageBytes > 0) {
            QByteArray junk = garbage();
            if (to->isUsb()) {
                // Whole reports of their own.
                const int reports =
                    (int(junk.size()) + protocol::ReportSize - 1) / protocol::ReportSize;
                junk.append(QByteArray(reports * protocol::ReportSize - junk.size(), '\0'));
            }
            to->enqueue(junk, 0, true);
        }
        ++count.repliesSent;
        emit replySent(bytes);
    }
}

void Simulator::sendAgain(Endpoint *to, const QList<Reply> &replies, const QByteArray &frame)
{
    ++count.duplicates;
    const int delay = qMax(0, faultSwitches.duplicateDelayMs);
    emit logMessage(QStringLiteral("answering %1 twice, the copy %2")
                        .arg(QString::fromLatin1(frame.toHex(' ')),
                             delay > 0 ? QStringLiteral("%1 ms later").arg(delay)
                                       : QStringLiteral("right behind it")));
    if (delay == 0) {
        transmit(to, replies);
        return;
    }
    // Not queued on the connection: the answers to the frames that follow must not wait for it.
    const PendingCopy copy{to, replies, copyClock.elapsed() + delay};
    const auto later =
        std::upper_bound(pendingCopies.begin(), pendingCopies.end(), copy.due,
                         [](qint64 due, const PendingCopy &c) { return due < c.due; });
    pendingCopies.insert(later, copy);
    sendDueCopies();
}

void Simulator::sendDueCopies()
{
    if (pausing)
        return; // the end of the pause moves them on and comes back here
    const qint64 now = copyClock.elapsed();
    while (!pendingCopies.isEmpty() && pendingCopies.first().due <= now) {
        const PendingCopy copy = pendingCopies.takeFirst();
        if (copy.to && copy.to->isOpen())
            transmit(copy.to, copy.replies);
    }
    if (pendingCopies.isEmpty())
        copyTimer.stop();
    else
        copyTimer.start(int(pendingCopies.first().due - now));
}

void Simulator::dropUsb()
{
    const QString path = hidPath;
    stopHid();
    ++count.usbDrops;
    emit logMessage(QStringLiteral("USB link dropped; back in %1 ms").arg(faultSwitches.usbDropMs));
    emit hidDropped();
    QTimer::singleShot(faultSwitches.usbDropMs, this, [this, path] {
        if (!hidServer && listenHid(path))
            emit hidRestored();
    });
}

bool Simulator::pauseDue(const QByteArray &frame)
{
    // Both triggers look at every frame, so one that fires on the frame the other was waiting
    // for does not leave the other armed for a second pause.
    bool due = faultSwitches.pauseAtFrame > 0 && --faultSwitches.pauseAtFrame == 0;
    int block = -1;
    if (faultSwitches.pauseAtBlock >= 0 && amp.isFirmwarePacket(frame, &block) &&
        block == faultSwitches.pauseAtBlock) {
        faultSwitches.pauseAtBlock = -1;
        due = true;
    }
    return due;
}

void Simulator::startPause(Endpoint *from, const QByteArray &frame, bool duplicate)
{
    pausing = true;
    copyTimer.stop();
    pausedFrom = from;
    pausedFrame = frame;
    pausedDuplicate = duplicate;
    ++count.pauses;
    pauseClock.start();
    pauseTimer.start(qMax(0, faultSwitches.pauseMs));
    emit logMessage(QStringLiteral("paused for %1 ms before handling %2")
                        .arg(faultSwitches.pauseMs)
                        .arg(QString::fromLatin1(frame.toHex(' '))));
    emit paused();
}

void Simulator::endPause()
{
    pausing = false;
    const qint64 pausedFor = pauseClock.elapsed();
    const QList<Endpoint *> open = endpoints;
    for (Endpoint *e : open)
        e->postpone(pausedFor);
    for (PendingCopy &copy : pendingCopies)
        copy.due += pausedFor;
    sendDueCopies();
    emit logMessage(QStringLiteral("resumed after %1 ms").arg(pausedFor));
    emit resumed();

    // Everything in the order it arrived: the triggering frame, the rest of what came with it,
    // then what arrived during the pause. A pause that one of them starts stops the rest again.
    const QPointer<Endpoint> from = std::exchange(pausedFrom, nullptr);
    const QByteArray frame = std::exchange(pausedFrame, QByteArray());
    const bool duplicate = std::exchange(pausedDuplicate, false);
    if (from && from->isOpen())
        actOn(from, frame, duplicate);
    if (from && from->isOpen() && !pausing)
        from->handleInput();
    while (!pausing && !heldInput.isEmpty()) {
        const HeldInput next = heldInput.takeFirst();
        if (next.from && next.from->isOpen())
            next.from->take(next.bytes);
    }
}

bool Simulator::holdsInput() const
{
    return pausing || !heldInput.isEmpty();
}

void Simulator::hold(Endpoint *from, const QByteArray &bytes)
{
    heldInput.append({from, bytes});
}

void Simulator::saveState()
{
    if (statePath.isEmpty())
        return;
    QString error;
    const bool saved = StateFile::save(statePath, amp.state, &error);
    // A path that cannot be written fails at every change; say so once, until it works again.
    if (!saved && !stateSaveFailing)
        emit logMessage(error);
    stateSaveFailing = !saved;
}

} // namespace ampsim
