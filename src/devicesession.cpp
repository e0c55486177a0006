#include "devicesession.h"

#include "alldata.h"
#include "communicationfactory.h"
#include "communicationthread.h"
#include "linklog.h"
#include "transferstate.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

using communication::CommunicationThread;

// Off by default, like the link's category: a normal run prints nothing but warnings.
Q_LOGGING_CATEGORY(lcSession, "veltra.session", QtInfoMsg)

namespace {

// Run-time texts of the program share one translation context.
QString label(const char *text)
{
    return QCoreApplication::translate("QLabel", text);
}

int byteAt(const QByteArray &bytes, int i)
{
    return static_cast<quint8>(bytes.at(i));
}

// Transfers that may change what the window shows of the device before they are done: a recall
// switches the mode when it is asked for, a download or an import may be taken in part.
bool changesWhatIsShown(TransferState::Kind kind)
{
    return kind == TransferState::Recall || kind == TransferState::Download ||
           kind == TransferState::Import;
}

} // namespace

DeviceSession::DeviceSession(QObject *parent)
    : QObject(parent), watchdog(new QTimer(this)), leaveTimer(new QTimer(this)),
      linkType([] { return CommunicationThread::getInstance()->getLinkType(); })
{
    watchdog->setObjectName(QStringLiteral("watchdogTimer"));
    // The one place the watchdog's time is set: every start keeps it. The end-to-end suites
    // lengthen it, so that a crowded machine's slowness is not taken for a silent device.
    watchdog->setInterval(WatchdogMs);
    connect(watchdog, &QTimer::timeout, this, &DeviceSession::watchdogExpired);
    leaveTimer->setObjectName(QStringLiteral("leaveTimer"));
    leaveTimer->setSingleShot(true);
    leaveTimer->setInterval(CloseAfterLeaveMs);
    connect(leaveTimer, &QTimer::timeout, this, &DeviceSession::leaveTimeUp);
}

void DeviceSession::setTransfer(TransferState *state)
{
    transferState = state;
    if (!state)
        return;
    // The title bar tells the user of a stalled transfer; what the device holds is read here.
    connect(state, &TransferState::stalled, this, [this](TransferState::Kind kind) {
        if (current == Connected && changesWhatIsShown(kind))
            readAgain();
    });
}

void DeviceSession::setLinkTypeSource(std::function<int()> source)
{
    linkType = std::move(source);
}

bool DeviceSession::watchdogRunning() const
{
    return watchdog->isActive();
}

bool DeviceSession::upgradeRunning() const
{
    return transferState && (transferState->isRunning(TransferState::Upgrade) ||
                             transferState->isRunning(TransferState::UpgradeStart));
}

void DeviceSession::attemptStarts()
{
    // The link of a disconnect still running is closed by the new one as it opens.
    leaveTimer->stop();
    endAttempt();
    endSent = false;
    exiting = false;
    current = Opening;
}

void DeviceSession::linkEvent(int code)
{
    switch (code) {
    case communication::CheckoutConnected:
        // A new link starts from nothing: no stale upgrade, read or transfer carries over.
        endAttempt();
        endSent = false;
        exiting = false;
        current = Handshaking;
        emit send(AllData::HandshakeAnswer(), AllData::GetFrame(AllData::CmdHandshake));
        watchdog->start();
        break;
    case communication::CheckoutLinkLost:
        emit closeLink();
        if (AllData::Upgrading) {
            // The device may drop off USB once while it takes the image; the worker keeps the
            // packet in flight and sends it again over the reopened link. A second loss is final:
            // the upgrade goes on with the flag down, which marks its one reconnection as used.
            emit restartLinkLater(ReconnectMs);
            AllData::Upgrading = false;
            return;
        }
        // Say which link went: a pulled cable and a dropped WiFi connection are mended apart.
        fail(linkType() == communication::LinkNet ? label("网络连接已断开！")
                                                  : label("USB接口已断开！"));
        break;
    case communication::CheckoutNoReply:
        // The worker gave up while the upgrade flag was set and so kept the upgrade's packets;
        // closed once the flag is down, the link drops them before a next link could send them.
        fail(label("设备未响应，请检查相应的接口！"), upgradeRunning() || AllData::Upgrading);
        break;
    case communication::CheckoutNetFailed:
        fail(label("网络连接超时，请检查你的网络连接！"));
        break;
    default:
        break;
    }
}

void DeviceSession::watchdogExpired()
{
    SESSION_LOG << "timer Out";
    watchdog->stop();
    linkEvent(communication::CheckoutNoReply);
    closeLater(CloseAfterTimeoutMs);
}

void DeviceSession::closeLater(int ms)
{
    // A connection the user starts meanwhile opens a link of its own; this close is not for it.
    QTimer::singleShot(ms, this, [this] {
        if (current == Failed || current == NoLink)
            emit closeLink();
    });
}

void DeviceSession::fail(const QString &text, bool closeNow)
{
    // Everything of the attempt ends before the message opens: the message is modal, and what
    // the device still sends meanwhile must find nothing to continue. A disconnect under way
    // tells the user itself, when its time is up.
    const bool leaving = current == Leaving;
    const bool tell = current != Failed && !leaving;
    // What the device was being written with is known only until the attempt ends below.
    const char *unfinished =
        transferState ? TransferState::unfinishedText(transferState->kind()) : nullptr;
    endAttempt();
    current = leaving ? Leaving : Failed;
    if (closeNow)
        emit closeLink();
    emit hideOverlay();
    emit disconnected();
    if (!tell)
        return;
    emit message(label("错误！"), text, 0);
    // The link's message says why; this one says what the device was left with.
    if (unfinished)
        emit message(label("错误！"), label(unfinished), 0);
}

void DeviceSession::endAttempt()
{
    watchdog->stop();
    fullRead.cancel();
    readingAgain = false;
    settle = nullptr;
    if (transferState)
        transferState->clear();
    // Without a transfer no upgrade can have begun; with one, clear() took the flag down.
}

void DeviceSession::userDisconnects()
{
    endAttempt();
    current = Leaving;
    // Whatever the link still awaits (an answer to an extra copy, a quiet moment, the rest of a
    // transfer that ended unfinished), the device is told first.
    emit leave(AllData::FrameFlag(0), AllData::GetFrame(AllData::CmdHost, 0));
    leaveTimer->start();
}

void DeviceSession::leaveTimeUp()
{
    emit closeLink();
    // Answered meanwhile, the user has been told.
    if (current != Leaving)
        return;
    current = NoLink;
    tellLeft();
}

void DeviceSession::prepareExit()
{
    userDisconnects();
    exiting = true;
}

void DeviceSession::reply(const QByteArray &bytes)
{
    SESSION_LOG << "上传的数据：" << bytes.toHex(' ').toUpper();
    if (bytes.isEmpty() || current == NoLink || current == Opening || current == Failed)
        return;
    const int code = byteAt(bytes, 0);
    if (current == Leaving) {
        if (code == 0x00)
            onLeft();
        return;
    }
    if (code == byteAt(AllData::HandshakeAnswer(), 0)) {
        onHandshake(bytes);
        return;
    }
    switch (code) {
    case 0x00:
        onLeft();
        return;
    case 0x7F:
        // Only the answer to the host announcement starts the read; a repeated one is dropped.
        if (current == Announcing) {
            current = Reading;
            startRead(true, true);
        }
        return;
    case 0xFC:
        onReadPacket(bytes);
        return;
    case 0xF8:
        onReadAll(bytes);
        return;
    case 0xF9:
        onResetDone();
        return;
    default:
        break;
    }
    // The transfers run on a connected device only.
    if (current != Connected || !transferState)
        return;
    switch (code) {
    case 0xF1:
        onImportAck();
        break;
    case 0xF2:
        onExportPacket(bytes);
        break;
    case 0xF3:
        onModeRead(bytes);
        break;
    case 0xF7:
        onRecall(bytes);
        break;
    case 0xFA:
        onRecallPacket(bytes);
        break;
    case 0xFB:
        onStored();
        break;
    case 0xFD:
        onDownloadAck();
        break;
    case 0xFE:
        onUpgradeStart();
        break;
    default:
        break;
    }
}

void DeviceSession::onHandshake(const QByteArray &bytes)
{
    if (current != Handshaking)
        return;
    const QByteArray answer = AllData::HandshakeAnswer();
    if (bytes.size() >= 3 && bytes.at(1) == answer.at(1) && bytes.at(2) == answer.at(2)) {
        current = Announcing;
        emit send(AllData::FrameFlag(0x7F), AllData::GetFrame(AllData::CmdHost, 127));
        return;
    }
    fail(label("请检查当前设备是否配套！"), true);
}

void DeviceSession::startRead(bool watched, bool announce)
{
    const FullRead::Request request = fullRead.start(linkType() == communication::LinkUsb);
    if (request.frame.isEmpty())
        return;
    announceRead = announce;
    if (watched)
        watchdog->start();
    emit send(request.flag, request.frame);
}

void DeviceSession::onReadPacket(const QByteArray &bytes)
{
    FullRead::Request next;
    QByteArray record;
    switch (fullRead.takePacket(bytes, &next, &record)) {
    case FullRead::Continue:
        emit send(next.flag, next.frame);
        break;
    case FullRead::Complete:
        finishRead(record);
        break;
    case FullRead::Ignored:
        break;
    }
}

void DeviceSession::onReadAll(const QByteArray &bytes)
{
    QByteArray record;
    if (fullRead.takeRecord(bytes, &record) == FullRead::Complete)
        finishRead(record);
}

void DeviceSession::finishRead(const QByteArray &record)
{
    afterQuiet([this, record] { completeRead(record); });
}

void DeviceSession::completeRead(const QByteArray &record)
{
    watchdog->stop();
    current = Connected;
    const bool loaded = AllData::LoadDeviceData(record);
    if (loaded)
        emit refreshViews();
    emit connected();
    // A download or an import ends with this read of what the device now holds.
    if (transferState && transferState->isRunning(TransferState::Download)) {
        // The current setting leads the device's record, laid out as a mode record.
        finishDownload(loaded && record.startsWith(transferState->expected()));
        return;
    }
    if (transferState && transferState->isRunning(TransferState::Import)) {
        if (!loaded)
            emit message(label("错误！"), label("数据出错"), 0);
        emit importBatch();
        return;
    }
    if (!loaded) {
        readUnfinished();
        return;
    }
    readingAgain = false;
    emit hideOverlay();
    if (announceRead)
        emit message(label("提示！"), label("数据更新完成"), 1);
}

void DeviceSession::onResetDone()
{
    // A reset reply during an upgrade answers nothing the upgrade sent: the device is taking an
    // image, and a read now would end with the upgrade's own packets in the way.
    if (current != Connected || fullRead.running() || upgradeRunning())
        return;
    startRead(false, true);
}

void DeviceSession::onLeft()
{
    endAttempt();
    current = NoLink;
    emit goodbyeAnswered();
    tellLeft();
}

void DeviceSession::tellLeft()
{
    if (exiting)
        return;
    emit hideOverlay();
    emit message(label("提示！"), label("连接断开"), 1);
}

bool DeviceSession::modeInRange() const
{
    const int mode = transferState->mode();
    return mode >= 0 && mode < AllData::ModeCount;
}

void DeviceSession::endTransferWithError()
{
    transferState->reset();
    emit hideOverlay();
    emit message(label("错误！"), label("数据出错"), 0);
}

void DeviceSession::onRecallPacket(const QByteArray &bytes)
{
    int index = -1;
    QByteArray data;
    if (!FullRead::packetData(bytes, &index, &data) ||
        !transferState->takePacket(TransferState::Recall, index))
        return;
    AllData::PacketData.append(data);
    AllData::LastPacketNo = index;
    if (index < TransferState::LastModePacket) {
        emit send(AllData::FrameFlag(0xFA),
                  AllData::GetFrame(AllData::CmdRecallPacket, transferState->mode(), index + 1));
        return;
    }
    loadRecalledMode(AllData::PacketData);
}

void DeviceSession::onRecall(const QByteArray &bytes)
{
    QByteArray record;
    if (!FullRead::recordData(bytes, &record) || !transferState->takeReply(TransferState::Recall))
        return;
    loadRecalledMode(record);
}

void DeviceSession::loadRecalledMode(const QByteArray &record)
{
    afterQuiet([this, record] {
        if (transferState && transferState->isRunning(TransferState::Recall))
            completeRecall(record);
    });
}

void DeviceSession::completeRecall(const QByteArray &record)
{
    const int mode = transferState->mode();
    transferState->finish();
    if (!AllData::LoadModeData(record)) {
        // The device has switched to the mode all the same.
        readAgain();
        emit message(label("错误！"), label("数据出错"), 0);
        return;
    }
    emit hideOverlay();
    AllData::ModeNo = mode;
    emit refreshViews();
    emit message(label("完成！"), label("模式调用完成！"), 1);
}

void DeviceSession::onStored()
{
    if (!transferState->takeStore())
        return;
    emit message(label("完成！"), label("模式保存完成！"), 1);
}

void DeviceSession::onExportPacket(const QByteArray &bytes)
{
    int index = -1;
    QByteArray data;
    if (!FullRead::packetData(bytes, &index, &data) || !transferState->readsModes())
        return;
    if (!modeInRange()) {
        endTransferWithError();
        return;
    }
    const TransferState::Kind kind = transferState->kind();
    if (!transferState->takePacket(kind, index))
        return;
    AllData::PacketData.append(data);
    AllData::LastPacketNo = index;
    const int mode = transferState->mode();
    if (index < TransferState::LastModePacket) {
        emit send(AllData::FrameFlag(0xF2),
                  AllData::GetFrame(AllData::CmdModeReadPacket, mode, index + 1));
        return;
    }
    AllData::ModeData[mode].append(AllData::PacketData);
    AllData::PacketData.clear();
    const auto step = [this] { emit exportBatch(); };
    afterLastMode(kind, step, step);
}

void DeviceSession::onModeRead(const QByteArray &bytes)
{
    QByteArray record;
    if (!FullRead::recordData(bytes, &record) || !transferState->readsModes())
        return;
    if (!modeInRange()) {
        endTransferWithError();
        return;
    }
    // The record names no mode: it is taken as the awaited mode's because the link passes on one
    // answer per request. An extra answer and a lost request balance, though, so the title bar
    // reads the six modes twice and compares before it writes anything.
    const TransferState::Kind kind = transferState->kind();
    if (!transferState->takeReply(kind))
        return;
    AllData::ModeData[transferState->mode()].append(record);
    AllData::PacketData.clear();
    const auto step = [this] { emit exportFull(); };
    afterLastMode(kind, step, step);
}

void DeviceSession::onDownloadAck()
{
    if (!transferState->takeReply(TransferState::Download))
        return;
    if (!AllData::PcData.isEmpty()) {
        AllData::PcPacketNo = transferState->nextPacket();
        emit send(AllData::FrameFlag(0xFD),
                  AllData::GetFrame(AllData::CmdDownload, -1, 1, AllData::PcPacketNo));
        return;
    }
    // Every packet was acknowledged; what the device now holds says whether it took them all.
    afterQuiet([this] {
        if (transferState && transferState->isRunning(TransferState::Download))
            startRead(false, false);
    });
}

void DeviceSession::finishDownload(bool taken)
{
    transferState->finish();
    emit hideOverlay();
    if (taken)
        emit message(label("完成！"), label("数据下载完成"), 1);
    else
        emit message(label("错误！"), label("导入未完成，请重新导入！"), 0);
}

void DeviceSession::onImportAck()
{
    if (!transferState->isRunning(TransferState::Import))
        return;
    if (!modeInRange()) {
        endTransferWithError();
        return;
    }
    if (!transferState->takeReply(TransferState::Import))
        return;
    const int mode = transferState->mode();
    if (!AllData::ModeData[mode].isEmpty()) {
        AllData::PcPacketNo = transferState->nextPacket();
        emit send(AllData::FrameFlag(0xF1),
                  AllData::GetFrame(AllData::CmdDownload, mode, 2, AllData::PcPacketNo));
        return;
    }
    // After the last mode the device's current setting is read (whatever the device makes of an
    // import), and the import ends with that read.
    afterLastMode(
        TransferState::Import, [this] { startRead(false, false); }, [this] { emit importBatch(); });
}

void DeviceSession::afterLastMode(TransferState::Kind kind, const std::function<void()> &last,
                                  const std::function<void()> &next)
{
    if (transferState->mode() < TransferState::LastMode) {
        next();
        return;
    }
    afterQuiet([this, kind, last] {
        if (transferState && transferState->isRunning(kind))
            last();
    });
}

void DeviceSession::afterQuiet(std::function<void()> done)
{
    settle = std::move(done);
    emit awaitQuiet(++quietToken);
}

void DeviceSession::linkQuiet(int token)
{
    if (token != quietToken || !settle)
        return;
    const std::function<void()> done = std::exchange(settle, nullptr);
    done();
}

bool DeviceSession::countingAnswers() const
{
    if (settle || fullRead.running())
        return true;
    if (!transferState)
        return false;
    switch (transferState->kind()) {
    case TransferState::Recall:
    case TransferState::Download:
    case TransferState::Export:
    case TransferState::Import:
    case TransferState::ImportCheck:
    case TransferState::ExportCheck:
        return true;
    default:
        return false;
    }
}

void DeviceSession::strayAnswer()
{
    if (current == NoLink || current == Failed || current == Leaving || !countingAnswers())
        return;
    SESSION_LOG << "a stray answer during a counted transfer: it did not finish";
    settle = nullptr;
    const TransferState::Kind kind = transferState ? transferState->kind() : TransferState::Idle;
    if (kind == TransferState::Idle) {
        readUnfinished();
        return;
    }
    // A read that ends a download or an import goes with it.
    fullRead.cancel();
    // What the device was written with, or for a read that nothing is written.
    const char *unfinished = TransferState::unfinishedText(kind);
    transferState->reset();
    if (current == Connected && changesWhatIsShown(kind))
        readAgain();
    else
        emit hideOverlay();
    emit message(label("错误！"), label(unfinished ? unfinished : "数据出错"), 0);
}

void DeviceSession::readUnfinished()
{
    watchdog->stop();
    current = Connected;
    emit connected();
    // The model keeps what it had, which need not be what the device holds.
    if (readAgain())
        emit message(label("错误！"), label("数据出错"), 0);
}

bool DeviceSession::readAgain()
{
    fullRead.cancel();
    if (readingAgain) {
        // The read that was to put the window right did not finish either.
        emit disconnected();
        userDisconnects();
        return false;
    }
    // Read as the connect reads, without its success message; the window is held meanwhile.
    readingAgain = true;
    emit showOverlay(label("数据校验中，请稍等！"));
    startRead(false, false);
    return true;
}

void DeviceSession::onUpgradeStart()
{
    if (!transferState->takeReply(TransferState::UpgradeStart))
        return;
    transferState->begin(TransferState::Upgrade);
    endSent = false;
    AllData::Upgrading = true;
    imageSize = int(AllData::UpgradeImage.size());
    AllData::UpgradeBlock = AllData::UpgradeImage.left(AllData::UpgradeBlockSize);
    AllData::UpgradeImage.remove(0, AllData::UpgradeBlock.size());
    sendUpgradePacket();
    emit upgradeProgress(0);
}

void DeviceSession::sendUpgradePacket()
{
    // The frame is built first: it moves the block number on when a block begins.
    const QByteArray frame = AllData::GetFrame(AllData::CmdUpgradePacket);
    blockAwaited = AllData::UpgradeBlockNo & 0xFF;
    emit send(AllData::UpgradeFlag(blockAwaited), frame);
}

void DeviceSession::finishUpgrade()
{
    // Finishing takes the flag down, so the close below empties the link's queue: nothing of
    // this upgrade reaches the next link.
    transferState->finish();
    // The device restarts into its new firmware: a read a stray reset reply started during the
    // upgrade ends here with the link, not on some later reply.
    fullRead.cancel();
    current = NoLink;
    emit closeLink();
    emit hideOverlay();
    emit disconnected();
    emit upgradeProgress(100);
    emit message(label("完成"), label("升级成功，请重新启动！"), 1);
}

void DeviceSession::upgradeAcknowledged(int block)
{
    // Only the device's word for the frame in flight moves the upgrade on; after the end frame it
    // is F0 39 5F FF, the device's word that it holds the whole image.
    if (current != Connected || !transferState || block != blockAwaited ||
        !transferState->takeReply(TransferState::Upgrade))
        return;
    if (endSent) {
        finishUpgrade();
        return;
    }
    if (AllData::UpgradeImage.isEmpty() && AllData::UpgradeBlock.isEmpty()) {
        endSent = true;
        blockAwaited = EndBlock;
        emit send(AllData::UpgradeFlag(EndBlock), AllData::GetFrame(AllData::CmdUpgradeEnd));
        return;
    }
    ++AllData::UpgradePacketNo;
    sendUpgradePacket();
    emit upgradeProgress(imageSize > 0 ? int(qint64(AllData::UpgradeSent) * 100 / imageSize) : 100);
}
