#ifndef FULLREAD_H
#define FULLREAD_H

#include <QByteArray>

// The bookkeeping of one read of the device's whole state: over USB the record comes in the
// packets 0..21, each asked for after the one before has arrived; over the network in one reply.
// Only one read runs at a time and only the packet awaited is taken, so a duplicate answer of the
// device (a slow reply to a resent request, a second "connected" status) neither starts a second
// chain of requests nor puts a packet into the record twice.
class FullRead
{
public:
    static constexpr int LastPacket = 21;

    enum Outcome
    {
        Ignored,  // not the reply awaited, or not whole: nothing changed
        Continue, // taken; send the request in `next`
        Complete  // taken; the record is whole, the read is over
    };

    struct Request
    {
        QByteArray flag;
        QByteArray frame;
    };

    bool running() const { return active; }
    bool overUsb() const { return usb; }

    // Starts a read and returns its first request; an empty request when a read already runs.
    Request start(bool overUsb);
    // A packet reply (FC, length, index, data, checksum) over USB.
    Outcome takePacket(const QByteArray &reply, Request *next, QByteArray *record);
    // The whole-record reply (F8, 16-bit length, data, checksum) over the network.
    Outcome takeRecord(const QByteArray &reply, QByteArray *record);
    void cancel();

    // The index and the data of a packet reply (code, length n, index, n - 2 data bytes, sum);
    // false when the reply is shorter than its length says.
    static bool packetData(const QByteArray &reply, int *index, QByteArray *data);
    // The data of a record reply (code, 16-bit length n, n - 1 data bytes, sum); false when the
    // reply is shorter than its length says.
    static bool recordData(const QByteArray &reply, QByteArray *data);

private:
    static Request packetRequest(int index);

    bool active = false;
    bool usb = false;
    int awaited = 0;
    QByteArray buffer;
};

#endif // FULLREAD_H
