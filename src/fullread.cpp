/*
 * Gathers a full read of the device, as numbered packets over USB or as one record otherwise. It
 * only builds requests and parses replies: the caller sends what start() and takePacket() hand out
 * and feeds the answers back.
 */
#include "fullread.h"

#include "alldata.h"

FullRead::Request FullRead::start(bool overUsb)
{
    // The empty request tells the caller that a read is already running; that read goes on
    // undisturbed.
    if (active)
        return {};
    active = true;
    usb = overUsb;
    awaited = 0;
    buffer.clear();
    if (usb)
        return packetRequest(0);
    return {AllData::FrameFlag(0xF8), AllData::GetFrame(AllData::CmdReadAll)};
}

FullRead::Outcome FullRead::takePacket(const QByteArray &reply, Request *next, QByteArray *record)
{
    int index = -1;
    QByteArray data;
    // A duplicate or out-of-order packet changes nothing, so the buffer grows strictly in index
    // order.
    if (!active || !usb || !packetData(reply, &index, &data) || index != awaited)
        return Ignored;
    buffer.append(data);
    if (index < LastPacket) {
        awaited = index + 1;
        *next = packetRequest(awaited);
        return Continue;
    }
    *record = buffer;
    cancel();
    return Complete;
}

FullRead::Outcome FullRead::takeRecord(const QByteArray &reply, QByteArray *record)
{
    QByteArray data;
    if (!active || usb || !recordData(reply, &data))
        return Ignored;
    *record = data;
    cancel();
    return Complete;
}

void FullRead::cancel()
{
    active = false;
    awaited = 0;
    buffer.clear();
}

bool FullRead::packetData(const QByteArray &reply, int *index, QByteArray *data)
{
    if (reply.size() < 3)
        return false;
    const int n = static_cast<quint8>(reply.at(1));
    // n is two more than the data length: n = 10 needs 11 bytes, with data in bytes 3 to 10.
    if (n < 2 || reply.size() < 3 + (n - 2))
        return false;
    *index = static_cast<quint8>(reply.at(2));
    *data = reply.mid(3, n - 2);
    return true;
}

bool FullRead::recordData(const QByteArray &reply, QByteArray *data)
{
    if (reply.size() < 3)
        return false;
    // High byte first, and one more than the data length: 1 and 2 give 258, so 257 data bytes.
    const int n = static_cast<quint8>(reply.at(1)) * 256 + static_cast<quint8>(reply.at(2));
    if (n < 1 || reply.size() < 3 + (n - 1))
        return false;
    *data = reply.mid(3, n - 1);
    return true;
}

FullRead::Request FullRead::packetRequest(int index)
{
    return {AllData::FrameFlag(0xFC), AllData::GetFrame(AllData::CmdReadPacket, -1, -1, index)};
}
