// The amplifier's protocol engine: acts on one decoded host frame and says what the device
// answers. It knows nothing of transports, timing or faults.
#pragma once

#include "devicestate.h"

#include <QByteArray>
#include <QList>

#include <array>

namespace ampsim {

enum class ReplyKind
{
    Handshake,
    Status,
    Data,
    Upgrade
};

struct Reply
{
    ReplyKind kind;
    QByteArray bytes; // unpadded
};

class Amplifier
{
public:
    Amplifier();

    // Acts on one frame (its checksum already verified). Sets *changed when the stored state
    // (current setting, device-wide values or modes) changed. An empty result means the device
    // does not answer the frame.
    QList<Reply> handle(const QByteArray &frame, bool *changed);

    void factoryReset();

    DeviceState state;

    // From the upgrade start until its end frame is taken or a host connects anew (handshake).
    bool upgrading() const { return inUpgrade; }
    bool firmwareComplete() const { return upgradeEnded; }
    const QByteArray &firmware() const { return image; }
    // The firmware end frame: head, 00, 00.
    static bool isEndFrame(const QByteArray &frame);
    // The frame would be taken as the next firmware packet in sequence or as a repeat of the one
    // taken last; *block is its block.
    bool isFirmwarePacket(const QByteArray &frame, int *block) const;

private:
    enum class Packet
    {
        Next,
        Repeat,
        Refused
    };
    // Where a firmware packet's payload (block, packet, data) stands in the sequence.
    Packet classify(const QByteArray &p) const;
    QList<Reply> handleFirmware(const QByteArray &p);
    QList<Reply> handleEnd();
    void startUpgrade();
    QList<Reply> handleChannel(const QByteArray &p, bool *changed);
    QList<Reply> handleLinks(const QByteArray &p, bool *changed);
    QList<Reply> handleDevice(const QByteArray &p, bool *changed);
    QList<Reply> handleCommand(const QByteArray &p, bool *changed);

    // One packet of a counted transfer; returns false when the counter is out of sequence.
    struct Transfer
    {
        QByteArray data;
        int lastCounter = -1;
        bool complete = false;
        bool accept(int counter, const QByteArray &chunk);
        // Hands out the record once all of it has arrived.
        bool takeRecord(QByteArray *record);
    };

    Transfer download;
    std::array<Transfer, ModeCount> imports;

    bool inUpgrade = false;
    bool upgradeEnded = false;
    QByteArray image;
    // The packet taken last (block -1: none since the start), its data bytes and what its block
    // holds so far.
    int lastBlock = -1;
    int lastPacket = -1;
    int lastPacketSize = 0;
    int blockBytes = 0;
};

} // namespace ampsim
