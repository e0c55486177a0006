#include "communicationthread.h"

#include "alldata.h"
#include "communicationmanage.h"
#include "linklog.h"
#include "linksettings.h"
#include "netcommunication.h"
#include "replyparser.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace communication {

std::atomic<bool> CommunicationThread::linkActive{false};

namespace {

CommunicationThread *theInstance = nullptr;

// Payload byte 0 of the frames that the device answers slowly: the packet requests of the device
// record and of a recalled mode, the packets of a one-mode file, the network recall and full read.
bool isSlowFrame(const QByteArray &frame)
{
    if (frame.size() <= 4)
        return false;
    switch (static_cast<quint8>(frame.at(4))) {
    case 0xFC:
    case 0xFA:
    case 0xFD:
    case 0xF7:
    case 0xF8:
        return true;
    default:
        return false;
    }
}

// Payload byte 0 of a parameter frame: a channel 0..7, the links group 08 or the device group 09.
// Everything from F1 up is a command or a transfer packet, which sets no parameter.
constexpr quint8 LastParameterGroup = 0x09;

// The bytes that say which parameter a frame sets: the length, the channel or group, the item
// and, where the item has several of them, the band or the output. Empty for a frame that sets
// no parameter.
QByteArray parameterOf(const QByteArray &frame)
{
    if (frame.size() < 7 || !frame.startsWith(AllData::FrameHead) ||
        static_cast<quint8>(frame.at(4)) > LastParameterGroup)
        return {};
    const quint8 group = static_cast<quint8>(frame.at(4));
    const quint8 item = static_cast<quint8>(frame.at(5));
    const bool band = group < AllData::ChannelCount && item == 0x01;
    const bool route = group == 0x09 && item == 0x05;
    return frame.mid(3, band || route ? 4 : 3);
}

} // namespace

CommunicationThread::CommunicationThread()
    : handshakeRequest(AllData::HandshakeRequest()), handshakeAnswer(AllData::HandshakeAnswer())
{
    clock.start();
}

CommunicationThread *CommunicationThread::getInstance()
{
    if (theInstance != nullptr)
        return theInstance;

    auto *worker = new CommunicationThread;
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("device link"));
    worker->moveToThread(thread);

    worker->pollTimer = new QTimer;
    // Resends are counted in ticks; a coarse timer would stretch them.
    worker->pollTimer->setTimerType(Qt::PreciseTimer);
    worker->pollTimer->moveToThread(thread);
    connect(worker->pollTimer, &QTimer::timeout, worker, &CommunicationThread::timerRead);

    theInstance = worker;
    thread->start(QThread::TimeCriticalPriority);

    // The worker's objects live until the process ends, but its thread must not outlive the
    // application: stop it when the event loop ends, or at the latest when the application object
    // goes (a program that never runs exec()).
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, app, &CommunicationThread::stopWorker);
    qAddPostRoutine(&CommunicationThread::stopWorker);
    return worker;
}

void CommunicationThread::stopWorker()
{
    CommunicationThread *worker = theInstance;
    if (worker == nullptr)
        return;
    QThread *thread = worker->thread();
    if (!thread->isRunning() || QThread::currentThread() == thread)
        return;
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->stopPolling();
            worker->releaseManager();
            linkActive = false;
        },
        Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
}

int CommunicationThread::getLinkType() const
{
    return linkType.load();
}

QByteArray CommunicationThread::tagBytes(quint8 k) const
{
    QByteArray bytes = QByteArray::fromHex("3582");
    bytes.append(static_cast<char>(k));
    return bytes;
}

void CommunicationThread::assertWorkerThread() const
{
    Q_ASSERT_X(QThread::currentThread() == thread(), "CommunicationThread",
               "a slot of the link worker was called outside its thread; use queue()");
}

QString CommunicationThread::transportReason() const
{
    return manager != nullptr ? manager->lastError() : QString();
}

void CommunicationThread::reportCheckout(CheckoutCode code, const QString &reason)
{
    if (code == CheckoutConnected) {
        linkError.clear();
        LINK_LOG << "checkout " << int(code) << ": link open";
    } else {
        linkError = reason.isEmpty() ? QStringLiteral("no reason given by the transport") : reason;
        qCWarning(lcLink, "link checkout %d - %s", int(code), qUtf8Printable(linkError));
    }
    emit CommunicationCheckout(code);
}

bool CommunicationThread::trafficState() const
{
    if (manager == nullptr)
        return false;
    const int state = manager->linkState();
    return state == LinkUsb || state == LinkNet;
}

void CommunicationThread::releaseManager()
{
    if (manager == nullptr)
        return;
    // A deliberate close is no link loss: the manager's last words are not wanted.
    manager->disconnect(this);
    manager->closeLink();
    delete manager;
    manager = nullptr;
}

void CommunicationThread::Close()
{
    assertWorkerThread();
    closeLink(holdTransfer || AllData::Upgrading.load());
}

void CommunicationThread::closeLink(bool keepTransfer)
{
    holdTransfer = false;
    if (!keepTransfer) {
        frameQueue.clear();
        flagQueue.clear();
        rxBuffer.clear();
        staleBytes = 0;
        flagInFlight.clear();
        frameInFlight.clear();
        sendCount = 0;
        copiesWritten = 0;
        timeoutClass = 0;
        tickCount = 0;
        forgetEchoes();
    } else {
        LINK_LOG << "link closed, transfer kept: " << frameQueue.size() << " waiting, "
                 << (frameInFlight.isEmpty() ? "nothing" : "one frame") << " in flight";
    }
    // What the device says on a later link is no sign of quiet on this one.
    quietTicksLeft = 0;
    quietTicksSpent = 0;
    stopPolling();
    releaseManager();
    linkActive = false;
}

bool CommunicationThread::createLink()
{
    if (manager != nullptr)
        Close();
    manager = new CommunicationManage;
    connect(manager, &CommunicationManage::Exception, this,
            &CommunicationThread::onManagerException);
    switch (linkType.load()) {
    case LinkUsb:
        return manager->openUsb();
    case LinkNet:
        return manager->openNetwork(LinkSettings::host(), LinkSettings::port());
    default:
        return false;
    }
}

void CommunicationThread::onManagerException(int code)
{
    // The main window answers a link loss during an upgrade with a close request and clears the
    // upgrade flag at once; the decision to keep the transfer is taken here, while the flag is
    // certainly still set.
    if (code == LinkError && AllData::Upgrading.load())
        holdTransfer = true;
    reportCheckout(checkoutForLinkState(code), transportReason());
}

void CommunicationThread::UsbNetInit(int type)
{
    assertWorkerThread();
    // A new connection by the user: an earlier loss's hold does not carry over to it.
    holdTransfer = false;
    linkType = type;
    if (createLink()) {
        linkActive = true;
        startPolling(type == LinkUsb ? UsbTickMs : NetTickMs);
        reportCheckout(CheckoutConnected);
        return;
    }
    QString reason = transportReason();
    if (type != LinkUsb && type != LinkNet)
        reason = QStringLiteral("link type %1 cannot be opened").arg(type);
    releaseManager();
    reportCheckout(type == LinkUsb ? CheckoutNoReply : CheckoutNetFailed, reason);
}

void CommunicationThread::reStart()
{
    assertWorkerThread();
    if (!createLink()) {
        const QString reason = transportReason();
        Close();
        reportCheckout(CheckoutNoReply, reason);
        return;
    }
    if (!frameInFlight.isEmpty() && !flagInFlight.isEmpty()) {
        restartWait();
        ++sendCount;
        // What the old link carried is answered on the old link or not at all; so are the extra
        // copies of the frame acknowledged last (below).
        copiesWritten = 0;
        LINK_LOG << "link reopened, frame in flight again: " << LINK_HEX(frameInFlight);
        writeInFlight();
    }
    startPolling(ReconnectTickMs);
    linkActive = true;
    if (echoesAwaited > 0)
        endEchoWait();
}

void CommunicationThread::WriteData(const QByteArray &flag, const QByteArray &data)
{
    assertWorkerThread();
    LINK_LOG << "queue flag " << LINK_HEX(flag) << " data " << LINK_HEX(data);
    if (!linkActive) {
        LINK_LOG << "no Active";
        return;
    }
    // A burst of edits of one parameter must not pile up behind a slow link: the newest replaces
    // the last waiting edit of the same parameter, never one of another band or output. The frame
    // next in line is never replaced, so the device always gets some of the burst's values as
    // they come.
    if (frameQueue.size() >= 2) {
        const QByteArray &last = frameQueue.constLast();
        const QByteArray parameter = parameterOf(data);
        if (!parameter.isEmpty() && last.size() == data.size() && parameterOf(last) == parameter) {
            frameQueue.removeLast();
            flagQueue.removeLast();
        }
    }
    flagQueue.append(flag);
    frameQueue.append(data);
    OnWrite();
}

void CommunicationThread::Leave(const QByteArray &flag, const QByteArray &data)
{
    assertWorkerThread();
    LINK_LOG << "leave " << LINK_HEX(data);
    if (!linkActive) {
        LINK_LOG << "no Active";
        return;
    }
    frameQueue.clear();
    flagQueue.clear();
    flagInFlight.clear();
    frameInFlight.clear();
    forgetEchoes();
    quietTicksLeft = 0;
    flagQueue.append(flag);
    frameQueue.append(data);
    // Whatever answers the dropped frames later is stray: only the good-bye is awaited.
    sendHead(false);
}

void CommunicationThread::OnWrite()
{
    assertWorkerThread();
    if (awaitingDevice() || manager == nullptr)
        return;
    sendHead(false);
}

void CommunicationThread::DataWrite()
{
    assertWorkerThread();
    if (frameQueue.isEmpty() || !trafficState() || awaitingDevice())
        return;
    sendHead(true);
}

bool CommunicationThread::awaitingDevice() const
{
    return !frameInFlight.isEmpty() || echoesAwaited > 0;
}

int CommunicationThread::waitTicks() const
{
    const int answerWait = timeoutClass + 2;
    // The copies went out one answer wait apart, and a slow device answers them as far apart: the
    // wait for each further answer has room for that spacing and as much again.
    return frameInFlight.isEmpty() ? 2 * answerWait : answerWait;
}

void CommunicationThread::sendHead(bool fromAcknowledgement)
{
    while (!frameQueue.isEmpty()) {
        const QByteArray flag = flagQueue.takeFirst();
        const QByteArray frame = frameQueue.takeFirst();
        if (flag.isEmpty() || frame.isEmpty())
            continue; // nothing to send and nothing could acknowledge it
        const bool slow = !frame.startsWith(handshakeRequest) && isSlowFrame(frame);
        if (slow)
            LINK_LOG << (fromAcknowledgement ? "next frame" : "frame") << " of the slow class";
        timeoutClass = slow ? SlowClass : NormalClass;
        flagInFlight = flag;
        frameInFlight = frame;
        sendCount = 1;
        copiesWritten = 0;
        restartWait();
        // Everything received so far came before this frame went out.
        staleBytes = rxBuffer.size();
        writeInFlight();
        return;
    }
}

void CommunicationThread::writeInFlight()
{
    if (manager == nullptr)
        return;
    // A manager that refuses traffic (a lost link not yet closed) sends nothing: no answer can
    // come for that copy.
    if (trafficState())
        ++copiesWritten;
    manager->sendBytes(frameInFlight);
}

void CommunicationThread::acknowledge()
{
    // The device answers every copy it got; the answers to the copies beyond this one are still
    // to come, and the next frame waits for them.
    if (copiesWritten > 1) {
        echoFlag = flagInFlight;
        echoFrame = frameInFlight;
        echoesAwaited = copiesWritten - 1;
        LINK_LOG << "answered after " << copiesWritten << " copies, awaiting " << echoesAwaited
                 << " more answers to " << LINK_HEX(echoFrame);
    }
    flagInFlight.clear();
    frameInFlight.clear();
    sendCount = 0;
    copiesWritten = 0;
    restartWait();
    // The wait for those answers keeps the class of the frame they answer.
    if (echoesAwaited == 0)
        timeoutClass = 0;
    DataWrite();
}

bool CommunicationThread::takeEcho(const ReplyParser::Step &step)
{
    if (echoesAwaited <= 0 || !ReplyParser::answers(step, echoFlag, echoFrame))
        return false;
    --echoesAwaited;
    restartWait();
    LINK_LOG << "answer to an extra copy of " << LINK_HEX(echoFrame) << " dropped";
    if (echoesAwaited == 0)
        endEchoWait();
    return true;
}

void CommunicationThread::forgetEchoes()
{
    echoFlag.clear();
    echoFrame.clear();
    echoesAwaited = 0;
}

void CommunicationThread::endEchoWait()
{
    forgetEchoes();
    DataWrite();
}

void CommunicationThread::timerRead()
{
    assertWorkerThread();
    waitRestarted = false;
    const bool readSomething = parseReplies();
    const qsizetype inProgress = ReplyParser::pending(rxBuffer);
    if (!awaitingDevice()) {
        tickCount = 0;
    } else if (waitRestarted) {
        // Answered, or written again, during this read: it is the new wait's first.
        progressMark = inProgress;
    } else if (readSomething && inProgress > progressMark) {
        // A reply that is still arriving is no silence: the wait starts again from its latest
        // bytes, however many reads it takes to come in (a network link may deliver it in small
        // pieces). Only a reply that grows counts: its length bounds how long it can do so.
        restartWait();
        progressMark = inProgress;
    } else if (tickPassed(waitTickSince, readSomething)) {
        countWaitTick();
    }
    checkResend();
    countQuietTick(readSomething);

    // Back-to-back network polling is paced by the read's wait for the device. Once the amplifier
    // has dropped the connection nothing waits any more and this time-critical thread would spin
    // until the link is closed; poll the dead link at the pace of that wait instead.
    if (manager != nullptr && pollMs == NetTickMs && !manager->isLinkOpen())
        startPolling(NetCommunication::ReadWaitMs);
}

void CommunicationThread::restartWait()
{
    tickCount = 0;
    waitTickSince = nowMs();
    progressMark = ReplyParser::pending(rxBuffer);
    waitRestarted = true;
}

void CommunicationThread::countWaitTick()
{
    if (tickCount == -1 || tickCount >= waitTicks() - 1)
        tickCount = -1;
    else
        ++tickCount;
}

bool CommunicationThread::tickPassed(qint64 &since, bool readSomething)
{
    const qint64 now = nowMs();
    if (linkType.load() == LinkNet && readSomething && now - since < NetCommunication::ReadWaitMs)
        return false;
    // One tick, however long the read took: a machine that kept this thread from running has not
    // made the device any slower to answer.
    since = now;
    return true;
}

qint64 CommunicationThread::nowMs() const
{
    return clockByHand ? handClockMs : clock.elapsed() + clockOffsetMs;
}

void CommunicationThread::setClockByHand(bool byHand)
{
    const qint64 now = nowMs();
    clockByHand = byHand;
    if (byHand)
        handClockMs = now;
    else
        clockOffsetMs = now - clock.elapsed();
}

void CommunicationThread::startPolling(int intervalMs)
{
    pollMs = intervalMs;
    if (!ticksByHand)
        pollTimer->start(intervalMs);
}

void CommunicationThread::stopPolling()
{
    pollMs = -1;
    pollTimer->stop();
}

void CommunicationThread::setTicksByHand(bool byHand)
{
    assertWorkerThread();
    ticksByHand = byHand;
    if (byHand)
        pollTimer->stop();
    else if (pollMs >= 0)
        pollTimer->start(pollMs);
}

bool CommunicationThread::parseReplies()
{
    if (!trafficState())
        return false;
    const QByteArray received = manager->receiveBytes();
    if (received.isEmpty())
        return false;
    LINK_LOG << "buffer " << LINK_HEX(received);
    LINK_LOG << "buffer " << received.size();
    rxBuffer.append(received);

    for (;;) {
        const qsizetype sizeBefore = rxBuffer.size();
        const ReplyParser::Step step = ReplyParser::next(rxBuffer, handshakeAnswer);
        // A reply that began before the frame in flight went out answers something older.
        const bool stale = step.at < staleBytes;
        consumed(step.at, sizeBefore - rxBuffer.size());
        if (step.kind == ReplyParser::End)
            break;
        // An answer to an extra copy of a request already answered is no news: passed on, it
        // would be taken as the answer to the request sent after it.
        if (takeEcho(step))
            continue;
        if (stale || !ReplyParser::answers(step, flagInFlight, frameInFlight)) {
            dropStray(step);
            continue;
        }
        // The next frame goes out before the reply is passed on.
        acknowledge();
        if (step.kind == ReplyParser::Reply)
            emit ReadyRead(step.bytes);
        else if (step.kind == ReplyParser::Upgrade)
            emit updataFile(static_cast<quint8>(step.bytes.at(3)));
    }
    return true;
}

void CommunicationThread::consumed(qsizetype at, qsizetype count)
{
    if (rxBuffer.isEmpty()) {
        staleBytes = 0;
        return;
    }
    staleBytes -= qBound(qsizetype(0), staleBytes - at, count);
}

void CommunicationThread::dropStray(const ReplyParser::Step &step)
{
    // A reply with a bad checksum answers nothing: the request it was meant for is sent again.
    if (step.key.isEmpty())
        return;
    const QByteArray bytes = step.bytes.isEmpty() ? step.key : step.bytes;
    LINK_LOG << "stray answer dropped: " << LINK_HEX(bytes) << ", awaited: "
             << (frameInFlight.isEmpty() ? QStringLiteral("nothing") : LINK_HEX(frameInFlight));
    emit strayAnswer(bytes);
}

void CommunicationThread::awaitQuiet(int token)
{
    assertWorkerThread();
    quietToken = token;
    quietTicksLeft = QuietTicks;
    quietTicksSpent = 0;
    quietTickSince = nowMs();
}

void CommunicationThread::countQuietTick(bool readSomething)
{
    if (quietTicksLeft <= 0)
        return;
    // Bytes are no silence, whether they answer something or not: the count starts again.
    if (readSomething) {
        quietTicksLeft = QuietTicks;
    } else if (--quietTicksLeft == 0) {
        emit quietReached(quietToken);
        return;
    }
    // A device that never stops sending, be it noise, must not hold a transfer forever.
    if (tickPassed(quietTickSince, readSomething) && ++quietTicksSpent >= QuietLimitTicks) {
        giveUp(QStringLiteral("the link was not quiet within %1 ticks; the device keeps sending "
                              "bytes that answer nothing")
                   .arg(QuietLimitTicks));
    }
}

void CommunicationThread::giveUp(const QString &reason)
{
    QString why = reason;
    const QString transport = transportReason();
    if (!transport.isEmpty())
        why += QStringLiteral("; last transport error: ") + transport;
    IOWrite(AllData::GetFrame(AllData::CmdHost, 0)); // the host leaves
    Close();
    reportCheckout(CheckoutNoReply, why);
}

void CommunicationThread::checkResend()
{
    if (tickCount != -1)
        return;
    if (frameInFlight.isEmpty() && echoesAwaited > 0) {
        // The device did not answer every copy (it may have missed one while it was away); what
        // it still owes can no longer be told from the answers to what follows.
        LINK_LOG << echoesAwaited << " answers to extra copies of " << LINK_HEX(echoFrame)
                 << " did not come";
        tickCount = 0;
        endEchoWait();
        return;
    }
    if (frameInFlight.isEmpty() || flagInFlight.isEmpty())
        return;
    tickCount = 0;
    ++sendCount;
    if (sendCount > MaxSends) {
        giveUp(QStringLiteral("no answer to %1 after %2 sends")
                   .arg(LINK_HEX(frameInFlight))
                   .arg(MaxSends));
        return;
    }
    restartWait();
    writeInFlight();
    LINK_LOG << "resend " << LINK_HEX(frameInFlight);
}

void CommunicationThread::IOWrite(const QByteArray &bytes)
{
    assertWorkerThread();
    if (manager != nullptr)
        manager->sendBytes(bytes);
}

} // namespace communication
