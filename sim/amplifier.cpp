#include "amplifier.h"

#include "devicerules.h"
#include "protocol.h"
#include "replybuilder.h"

namespace ampsim {

using namespace protocol;

namespace {

std::uint8_t u8(const QByteArray &b, int i)
{
    return std::uint8_t(b.at(i));
}

std::uint16_t u16(const QByteArray &b, int i)
{
    return std::uint16_t(u8(b, i) * 256 + u8(b, i + 1));
}

QList<Reply> status(std::uint8_t code)
{
    return {Reply{ReplyKind::Status, ReplyBuilder::status(code)}};
}

QList<Reply> data(const QByteArray &bytes)
{
    return {Reply{ReplyKind::Data, bytes}};
}

// The start frame's payload as the host sends it.
const QByteArray UpgradeStartPayload = QByteArray::fromHex("fe7f");

// The payload of a framed message (without head, length and sum).
QByteArray payloadOf(const QByteArray &frame)
{
    if (frame.size() < 5 || !frame.startsWith(FrameHead))
        return {};
    return frame.mid(4, frame.size() - 5);
}

} // namespace

bool Amplifier::Transfer::accept(int counter, const QByteArray &chunk)
{
    // Packet 0 always starts afresh: a transfer that broke off must not leave its first packet
    // behind, and a resent packet 0 starts the same transfer again.
    if (counter == 0) {
        data = chunk;
        complete = false;
    } else if (counter == lastCounter) {
        return true; // a resend whose acknowledgement was lost: answer it again
    } else if (!complete && lastCounter >= 0 && counter == ((lastCounter + 1) & 0xFF)) {
        data.append(chunk);
    } else {
        return false;
    }
    lastCounter = counter;
    return true;
}

bool Amplifier::Transfer::takeRecord(QByteArray *record)
{
    if (complete || data.size() < ModeRecordSize)
        return false;
    *record = data.left(ModeRecordSize);
    data.clear();
    complete = true;
    return true;
}

Amplifier::Amplifier() : state(DeviceState::factory()) {}

bool Amplifier::isEndFrame(const QByteArray &frame)
{
    return frame.size() == 5 && frame.startsWith(FrameHead) && u8(frame, 3) == 0;
}

void Amplifier::factoryReset()
{
    state = DeviceState::factory();
    download = Transfer();
    imports.fill(Transfer());
}

bool Amplifier::isFirmwarePacket(const QByteArray &frame, int *block) const
{
    if (!inUpgrade || isEndFrame(frame))
        return false;
    const QByteArray p = payloadOf(frame);
    if (p == UpgradeStartPayload || classify(p) == Packet::Refused)
        return false;
    if (block)
        *block = u8(p, 0);
    return true;
}

Amplifier::Packet Amplifier::classify(const QByteArray &p) const
{
    if (p.size() < 2)
        return Packet::Refused;
    const int block = u8(p, 0);
    const int packet = u8(p, 1);
    const int size = int(p.size()) - 2;
    // The packet taken last, sent again because its acknowledgement was lost.
    if (block == lastBlock && packet == lastPacket)
        return Packet::Repeat;
    if (size > FirmwarePacketData)
        return Packet::Refused;
    if (lastBlock < 0)
        return block == 0 && packet == 0 ? Packet::Next : Packet::Refused;
    // A packet shorter than a full one ends the image; only the end frame may follow it.
    const bool blockOpen = blockBytes < FirmwareBlockSize && lastPacketSize == FirmwarePacketData;
    if (block == lastBlock && packet == lastPacket + 1 && blockOpen &&
        blockBytes + size <= FirmwareBlockSize)
        return Packet::Next;
    // Block numbers do not wrap: after block 255 nothing follows, which bounds the image at
    // MaxFirmwareSize.
    if (block == lastBlock + 1 && packet == 0 && blockBytes == FirmwareBlockSize)
        return Packet::Next;
    return Packet::Refused;
}

QList<Reply> Amplifier::handleFirmware(const QByteArray &p)
{
    // A packet out of sequence is neither stored nor acknowledged: the host's resends go
    // unanswered until it gives up, and no hole is ever written into the image.
    const Packet verdict = classify(p);
    if (verdict == Packet::Refused)
        return {};
    if (verdict == Packet::Next) {
        const int block = u8(p, 0);
        const int size = int(p.size()) - 2;
        if (block != lastBlock)
            blockBytes = 0;
        image.append(p.mid(2));
        blockBytes += size;
        lastBlock = block;
        lastPacket = u8(p, 1);
        lastPacketSize = size;
    }
    return {Reply{ReplyKind::Upgrade, ReplyBuilder::upgrade(std::uint8_t(lastBlock))}};
}

QList<Reply> Amplifier::handleEnd()
{
    if (inUpgrade) {
        // The device is not told the image's size: it can only see that the last block is whole
        // or that the image stopped within it on a short packet. An image whose last block ends
        // on a full packet short of 1024 bytes looks like one whose next packet was lost, and is
        // refused as well.
        const bool whole = lastBlock >= 0 &&
                           (blockBytes == FirmwareBlockSize || lastPacketSize < FirmwarePacketData);
        if (!whole)
            return {};
        inUpgrade = false;
        upgradeEnded = true;
    } else if (!upgradeEnded) {
        return {};
    }
    // Also after the upgrade completed: a resend whose acknowledgement was lost.
    return {Reply{ReplyKind::Upgrade, ReplyBuilder::upgrade(FirmwareEndBlock)}};
}

void Amplifier::startUpgrade()
{
    inUpgrade = true;
    upgradeEnded = false;
    image.clear();
    lastBlock = -1;
    lastPacket = -1;
    lastPacketSize = 0;
    blockBytes = 0;
}

QList<Reply> Amplifier::handle(const QByteArray &frame, bool *changed)
{
    *changed = false;
    if (frame == HandshakeRequest) {
        // A host that connects anew has left any upgrade behind; the image stays as far as it
        // came, complete or not.
        inUpgrade = false;
        return {Reply{ReplyKind::Handshake, ReplyBuilder::handshake()}};
    }
    if (isEndFrame(frame))
        return handleEnd();
    const QByteArray p = payloadOf(frame);
    if (inUpgrade) {
        // Until its end every frame is a firmware packet: a packet's block number may be any
        // channel, group or command code. The start frame alone (block FE, packet 7F, no data:
        // never a packet) begins the upgrade again, as a host resends it when its
        // acknowledgement was lost.
        if (p == UpgradeStartPayload) {
            startUpgrade();
            return status(CmdUpgradeStart);
        }
        return handleFirmware(p);
    }
    if (p.isEmpty())
        return {};
    const std::uint8_t target = u8(p, 0);
    if (target < ChannelCount)
        return handleChannel(p, changed);
    if (target == GroupLinks)
        return handleLinks(p, changed);
    if (target == GroupDevice)
        return handleDevice(p, changed);
    return handleCommand(p, changed);
}

QList<Reply> Amplifier::handleChannel(const QByteArray &p, bool *changed)
{
    if (p.size() < 3)
        return {};
    const int ch = u8(p, 0);
    const std::uint8_t item = u8(p, 1);
    // Every edit but the phase is passed on to the linked channels (devicerules.h).
    switch (item) {
    case 0x01: // one band: index, Q, gain, frequency, state
        if (p.size() < 8 || u8(p, 2) >= bandCount(ch))
            return {};
        rules::editBand(state, ch, u8(p, 2), u8(p, 3), u8(p, 4), u16(p, 5), u8(p, 7));
        break;
    case 0x02:
    case 0x03: // low cut, high cut: frequency, type, slope
        if (p.size() < 6)
            return {};
        rules::editCut(state, ch, item == 0x02, u16(p, 2), u8(p, 4), u8(p, 5));
        break;
    case 0x04:
        rules::editVolume(state, ch, u8(p, 2));
        break;
    case 0x05:
        rules::editMute(state, ch, u8(p, 2));
        break;
    case 0x06:
        state.current.channels[ch].phase = u8(p, 2);
        break;
    case 0x08: // EQ reset of the channel's bands in use
        rules::resetEq(state, ch);
        break;
    case 0x09:
        rules::editBypass(state, ch, u8(p, 2));
        break;
    default:
        return {};
    }
    *changed = true;
    return status(item);
}

QList<Reply> Amplifier::handleLinks(const QByteArray &p, bool *changed)
{
    if (p.size() < 3)
        return {};
    const std::uint8_t item = u8(p, 1);
    if (item >= 1 && item <= 4)
        rules::switchPairLink(state, item - 1, u8(p, 2));
    else if (item == 5)
        rules::switchAllLink(state, u8(p, 2));
    else
        return {};
    *changed = true;
    return status(item);
}

QList<Reply> Amplifier::handleDevice(const QByteArray &p, bool *changed)
{
    if (p.size() < 3)
        return {};
    const std::uint8_t item = u8(p, 1);
    switch (item) {
    case 0x01:
        state.mainVol = u8(p, 2);
        break;
    case 0x02:
        state.mainMute = u8(p, 2);
        break;
    case 0x03:
        state.eqMode = u8(p, 2);
        break;
    case 0x04: // the frequency mode, with its crossovers in all eight channels
        rules::setFreqMode(state.current, u8(p, 2));
        break;
    case 0x05: // routing of one output: output, input mask
        if (p.size() < 4 || u8(p, 2) >= ChannelCount)
            return {};
        state.route[u8(p, 2)] = u8(p, 3);
        break;
    case 0x06: // delays of all eight channels
        if (p.size() < 2 + 2 * ChannelCount)
            return {};
        for (int ch = 0; ch < ChannelCount; ++ch)
            state.current.channels[ch].delay = u16(p, 2 + 2 * ch);
        break;
    case 0x07:
        state.gate = u8(p, 2);
        break;
    default:
        return {};
    }
    *changed = true;
    return status(item);
}

QList<Reply> Amplifier::handleCommand(const QByteArray &p, bool *changed)
{
    const std::uint8_t code = u8(p, 0);
    const int a = p.size() > 1 ? u8(p, 1) : -1;
    const int b = p.size() > 2 ? u8(p, 2) : -1;
    switch (code) {
    case CmdHost:
        if (a == StatusConnected || a == StatusLeft)
            return status(std::uint8_t(a));
        return {};
    case CmdReadPacket:
        if (a < 0 || a >= ReadPacketCount)
            return {};
        return data(ReplyBuilder::packet(
            code, std::uint8_t(a),
            state.encodeDeviceRecord().mid(a * ReadPacketData, ReadPacketData)));
    case CmdReadAll:
        return data(ReplyBuilder::record(code, state.encodeDeviceRecord()));
    case CmdModeStore:
        if (a < 0 || a >= ModeCount)
            return {};
        state.modes[a] = state.current;
        *changed = true;
        return status(code);
    case CmdRecallPacket:
    case CmdExportPacket: {
        if (a < 0 || a >= ModeCount || b < 0 || b >= ModePacketCount)
            return {};
        if (code == CmdRecallPacket && b == 0) {
            // The recall takes effect with its first request; the packets follow from the mode.
            state.current = state.modes[a];
            state.modeNo = std::uint8_t(a);
            *changed = true;
        }
        const QByteArray chunk = state.modes[a].encode().mid(b * ModePacketData, ModePacketData);
        return data(ReplyBuilder::packet(code, std::uint8_t(b), chunk));
    }
    case CmdRecall:
        if (a < 0 || a >= ModeCount)
            return {};
        state.current = state.modes[a];
        state.modeNo = std::uint8_t(a);
        *changed = true;
        return data(ReplyBuilder::record(code, state.modes[a].encode()));
    case CmdModeRead:
        if (a < 0 || a >= ModeCount)
            return {};
        return data(ReplyBuilder::record(code, state.modes[a].encode()));
    case CmdDownload:
        if (a < 0 || !download.accept(a, p.mid(2)))
            return {};
        if (QByteArray record; download.takeRecord(&record)) {
            state.current.decode(record);
            *changed = true;
        }
        return status(code);
    case CmdImport: {
        if (a < 0 || a >= ModeCount || b < 0)
            return {};
        Transfer &t = imports[a];
        if (!t.accept(b, p.mid(3)))
            return {};
        if (QByteArray record; t.takeRecord(&record)) {
            state.modes[a].decode(record);
            *changed = true;
        }
        return status(code);
    }
    case CmdFactoryReset:
        factoryReset();
        *changed = true;
        return status(code);
    case CmdUpgradeStart:
        startUpgrade();
        return status(code);
    default:
        return {};
    }
}

} // namespace ampsim
