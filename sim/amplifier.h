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

    bool upgrading() const { return inUpgrade; }
    bool firmwareComplete() const { return upgradeEnded; }
    const QByteArray &firmware() const { return image; }
    // The firmware end frame: head, 00, 00.
    static bool isEndFrame(const QByteArray &frame);
    // The frame would be taken as the next (or a repeated) firmware packet; *block is its block.
    bool isFirmwarePacket(const QByteArray &frame, int *block) const;

private:
    QList<Reply> handleFirmware(const QByteArray &frame, bool *taken);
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
    int lastBlock = -1;
    int lastPacket = -1;
};

} // namespace ampsim
