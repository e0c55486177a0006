// Drives the reply dispatcher with arbitrary streams of device replies, link events, firmware
// acknowledgements and transfer starts. Besides memory errors (a reply shorter than its length
// says, an index past a buffer) it checks what the dispatcher promises: a full read asks for its
// packets in order, nothing is sent for an attempt that has ended, and the upgrade flag is only up
// while an upgrade runs.
#include "alldata.h"
#include "devicesession.h"
#include "fuzzsupport.h"
#include "transferstate.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

using fuzz::check;

namespace {

QCoreApplication *app = nullptr;

// The model's buffers are the process's own; an input leaves them as it found them, so that what
// one input allocates is freed within it and leak detection can judge every input on its own.
void clearModelBuffers()
{
    AllData::Upgrading = false;
    AllData::PcData.clear();
    AllData::PacketData.clear();
    for (QByteArray &m : AllData::ModeData)
        m.clear();
    AllData::UpgradeImage.clear();
    AllData::UpgradeBlock.clear();
}

// A delayed close (QTimer::singleShot) waits in the event dispatcher for an event loop that never
// runs here; the session it was for is gone, so the timer is dropped with the input.
void dropPendingSingleShots()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return;
    const QObjectList pending = dispatcher->children();
    for (QObject *timer : pending) {
        if (timer->inherits("QSingleShotTimer"))
            delete timer;
    }
}

// One input: a session and its transfer built from nothing, then the steps the input spells.
void runSteps(const uint8_t *data, size_t size)
{
    TransferState transfer;
    DeviceSession session;
    session.setTransfer(&transfer);
    const int link = data[0] % 2 == 0 ? 3 : 2;
    session.setLinkTypeSource([link] { return link; });

    // What the title bar's step slots do when the dispatcher hands a completed mode back.
    auto nextOrFinish = [&transfer] {
        if (!transfer.nextMode())
            transfer.finish();
    };
    QObject::connect(&session, &DeviceSession::exportBatch, nextOrFinish);
    QObject::connect(&session, &DeviceSession::exportFull, nextOrFinish);
    QObject::connect(&session, &DeviceSession::importBatch, nextOrFinish);

    int quietToken = 0;
    QObject::connect(&session, &DeviceSession::awaitQuiet,
                     [&quietToken](int token) { quietToken = token; });

    int lastReadPacket = -1;
    QObject::connect(&session, &DeviceSession::send,
                     [&](const QByteArray &flag, const QByteArray &frame) {
                         check(!flag.isEmpty() && !frame.isEmpty());
                         const DeviceSession::State s = session.state();
                         check(s != DeviceSession::NoLink && s != DeviceSession::Failed &&
                               s != DeviceSession::Leaving);
                         if (frame.size() == 7 && quint8(frame.at(4)) == 0xFC) {
                             const int index = quint8(frame.at(5));
                             check(index == 0 || index == lastReadPacket + 1);
                             check(index <= 21);
                             lastReadPacket = index;
                         }
                     });

    size_t pos = 1;
    // Each step: an operation byte, a two-byte length (high byte first) and that many bytes.
    while (pos + 3 <= size) {
        const int op = data[pos] % 6;
        const size_t len = size_t(data[pos + 1]) * 256 + data[pos + 2];
        pos += 3;
        const QByteArray bytes(reinterpret_cast<const char *>(data + pos),
                               int(qMin(len, size - pos)));
        pos += size_t(bytes.size());
        const int a = bytes.isEmpty() ? 0 : quint8(bytes.at(0));
        const int b = bytes.size() < 2 ? 0 : quint8(bytes.at(1));
        switch (op) {
        case 0:
            session.reply(bytes);
            break;
        case 1: {
            static const int codes[] = {3, -2, -3, -4, 0, 7};
            session.linkEvent(codes[a % 6]);
            break;
        }
        case 2:
            // What the link reports besides replies: a firmware acknowledgement, quiet, a stray.
            if (b % 3 == 0)
                session.upgradeAcknowledged(a);
            else if (b % 3 == 1)
                session.linkQuiet(quietToken);
            else
                session.strayAnswer();
            break;
        case 3:
            // The menus start a transfer only while none runs.
            if (transfer.isIdle()) {
                const auto kind = TransferState::Kind(a % (TransferState::Upgrade + 1));
                if (kind == TransferState::Download)
                    AllData::PcData = bytes.mid(2);
                if (kind == TransferState::Import)
                    AllData::ModeData[b % 6] = bytes.mid(2);
                if (kind == TransferState::UpgradeStart) {
                    AllData::UpgradeImage = bytes.mid(2);
                    AllData::UpgradeBlock.clear();
                    AllData::UpgradeBlockNo = AllData::UpgradePacketNo = AllData::UpgradeSent = 0;
                }
                transfer.begin(kind, b % 8);
            }
            break;
        case 4:
            session.watchdogExpired();
            break;
        default:
            session.userDisconnects();
            break;
        }
        if (session.read().running()) {
            check(session.state() == DeviceSession::Reading ||
                  session.state() == DeviceSession::Connected);
        }
        if (AllData::Upgrading)
            check(session.upgradeRunning());
        for (const QByteArray &m : AllData::ModeData)
            check(m.size() <= 21 * 253 + 0xFFFF);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::silenceLog();
    // Nothing the program logs is under test here. With debug output off, the model's category
    // logging does not even build its text; the handler above drops what the session still writes.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    app = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    AllData::LoadDefaults();
    clearModelBuffers();

    runSteps(data, size);

    clearModelBuffers();
    dropPendingSingleShots();
    return 0;
}
