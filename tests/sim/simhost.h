// The host's side of the device protocol, written for the simulator's tests from the protocol
// description alone: frames to send, the shapes of the replies, and two raw links.
#pragma once

#include "replies.h"

#include <QByteArray>
#include <QTcpSocket>

#include <functional>

#include <hidapi.h>

namespace simtest {

// F0 75 8F, payload length + 1, payload, 8-bit sum of the payload.
using replies::frame;
inline QByteArray frame(std::initializer_list<int> payload)
{
    QByteArray p;
    for (int b : payload)
        p.append(char(b));
    return replies::frame(p);
}

// Size of a reply as the device sends it: zero-padded to a multiple of 64 with at least one
// filler byte.
int paddedSize(int replySize);

// Data of a packet reply (head, code, n, index, data, sum) or a null array when the reply is
// not one or its sum is wrong.
QByteArray packetData(const QByteArray &reply, int code, int index);
// Data of a record reply (head, code, 16-bit n, data, sum), or null.
QByteArray recordData(const QByteArray &reply, int code);

class Host
{
public:
    virtual ~Host() = default;
    virtual void send(const QByteArray &bytes) = 0;
    // Exactly size bytes, or what arrived until the time ran out.
    QByteArray receive(int size, int timeoutMs = 30000);
    // Everything that arrives within ms.
    QByteArray collect(int ms);
    // Everything that arrives while the condition holds (at most timeoutMs): each look is made
    // after the condition was found true, before anything else runs.
    QByteArray collectWhile(const std::function<bool()> &condition, int timeoutMs = 30000);
    QByteArray exchange(const QByteArray &bytes, int replySize)
    {
        send(bytes);
        return receive(paddedSize(replySize));
    }
    // Whole device record by the F8 request, or by the 22 FC packets.
    QByteArray readAllWhole();
    QByteArray readAllPackets();
    bool lost = false;

protected:
    virtual QByteArray poll() = 0;
    QByteArray pending;
};

class TcpHost : public Host
{
public:
    explicit TcpHost(quint16 port);
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray &bytes) override;
    // Sizes of the reads that delivered bytes so far.
    QList<int> readSizes;

protected:
    QByteArray poll() override;

private:
    QTcpSocket socket;
};

// Through the hidapi stand-in, the way the program's USB transport calls it: every frame padded
// to one 64-byte write, non-blocking reads of one report.
class UsbHost : public Host
{
public:
    UsbHost();
    ~UsbHost() override;
    bool open() const { return dev != nullptr; }
    void send(const QByteArray &bytes) override;
    hid_device *device() const { return dev; }

protected:
    QByteArray poll() override;

private:
    hid_device *dev = nullptr;
};

} // namespace simtest
