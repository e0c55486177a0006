/*
 * Tracks the one running transfer by kind, mode and packet counter, with a timer that ends it when
 * steps stop coming. begin() sets these, accepted replies and nextMode() advance them and restart
 * the timer, and finish(), reset() or a stall lead back to Idle through enter(). Awaited stores
 * are a separate count, which only clear() drops unanswered.
 */
#include "transferstate.h"

#include "alldata.h"

#include <QtGlobal>

TransferState::TransferState(QObject *parent) : QObject(parent)
{
    // Found by this name where a test stands in for a user who waits longer.
    stallTimer.setObjectName(QStringLiteral("transferStallTimer"));
    stallTimer.setSingleShot(true);
    stallTimer.setInterval(StallMs);
    connect(&stallTimer, &QTimer::timeout, this, &TransferState::onStall);
}

bool TransferState::begin(Kind k, int mode)
{
    // Tested before anything is touched, so a refused call, such as mode 6, leaves a running
    // transfer and its timer as they were.
    if (k == Idle || mode < FirstMode || mode > LastMode)
        return false;
    enter(k);
    modeNo = mode;
    packetNo = 0;
    expectedRecords.clear();
    stallTimer.start();
    return true;
}

bool TransferState::readsModes() const
{
    return current == Export || current == ImportCheck || current == ExportCheck;
}

bool TransferState::modesAsExpected(const QByteArray (&modes)[LastMode + 1]) const
{
    // One record, as a download keeps, or none after begin() fails here, which also keeps at(i)
    // below in range.
    if (expectedRecords.size() != LastMode + 1)
        return false;
    for (int i = FirstMode; i <= LastMode; ++i) {
        if (modes[i] != expectedRecords.at(i))
            return false;
    }
    return true;
}

bool TransferState::takePacket(Kind k, int index)
{
    // With packet 4 awaited, a second packet 3 is refused and does not prolong the timer.
    if (!isRunning(k) || index != packetNo)
        return false;
    ++packetNo;
    stallTimer.start();
    return true;
}

bool TransferState::takeReply(Kind k)
{
    if (!isRunning(k))
        return false;
    stallTimer.start();
    return true;
}

int TransferState::nextPacket()
{
    // The first call after begin() returns 1, not 0.
    return ++packetNo;
}

bool TransferState::nextMode()
{
    if (isIdle() || modeNo >= LastMode)
        return false;
    ++modeNo;
    packetNo = 0;
    stallTimer.start();
    return true;
}

void TransferState::finish()
{
    if (isIdle())
        return;
    // reset() overwrites the kind, so it is saved first. The signal goes last: a directly
    // connected slot may begin() a new transfer without losing it to the reset.
    const Kind ended = current;
    reset();
    emit finished(ended);
}

void TransferState::reset()
{
    stallTimer.stop();
    enter(Idle);
    modeNo = FirstMode;
    packetNo = 0;
}

void TransferState::clear()
{
    reset();
    storesAwaited = 0;
}

void TransferState::beginStore()
{
    ++storesAwaited;
}

bool TransferState::takeStore()
{
    // Keeps the count from going below zero on an unexpected answer.
    if (storesAwaited == 0)
        return false;
    --storesAwaited;
    return true;
}

const char *TransferState::unfinishedText(Kind k)
{
    switch (k) {
    case Download:
    case Import:
    case ImportCheck:
        return QT_TRANSLATE_NOOP("QLabel", "导入未完成，请重新导入！");
    case UpgradeStart:
    case Upgrade:
        return QT_TRANSLATE_NOOP("QLabel", "升级未完成，请重新升级！");
    case Idle:
    case Recall:
    case Export:
    case ExportCheck:
        break;
    }
    return nullptr;
}

void TransferState::enter(Kind k)
{
    current = k;
    // The link keeps a firmware transfer over a close while the flag is up: it falls with the
    // upgrade, however the upgrade ends (done, refused, stalled, the link gone, another transfer).
    if (k != Upgrade)
        AllData::Upgrading = false;
}

void TransferState::onStall()
{
    const Kind stuck = current;
    reset();
    if (stuck != Idle)
        emit stalled(stuck);
}
