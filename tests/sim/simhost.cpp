/*
 * Plays the host towards a device under test: sends request frames over TCP or USB HID and takes
 * the replies apart. Host gathers bytes through poll(), which TcpHost and UsbHost implement to
 * return what has arrived without waiting, setting lost when the connection fails. packetData()
 * and recordData() then check a reply and return a null array if it is malformed.
 */
#include "simhost.h"

#include <QElapsedTimer>
#include <QTest>

namespace simtest {

namespace {

std::uint8_t sum(const QByteArray &bytes)
{
    return std::uint8_t(replies::sum8(bytes));
}

const QByteArray Head = QByteArray::fromHex("f0758f");

} // namespace

// A reply that fills its reports exactly still gets one more: 63 gives 64, but 64 gives 128.
int paddedSize(int replySize)
{
    return (replySize / 64 + 1) * 64;
}

QByteArray packetData(const QByteArray &reply, int code, int index)
{
    if (reply.size() < 7 || !reply.startsWith(Head) || std::uint8_t(reply.at(3)) != code)
        return {};
    // The length counts index, data and checksum: 56 data bytes give n = 58 and a reply of 63
    // bytes.
    const int n = std::uint8_t(reply.at(4));
    if (n < 2 || reply.size() < 5 + n || std::uint8_t(reply.at(5)) != index)
        return {};
    const QByteArray body = reply.mid(5, n - 1); // index and data
    if (sum(body) != std::uint8_t(reply.at(5 + n - 1)))
        return {};
    return body.mid(1);
}

QByteArray recordData(const QByteArray &reply, int code)
{
    if (reply.size() < 7 || !reply.startsWith(Head) || std::uint8_t(reply.at(3)) != code)
        return {};
    // Here the length has two bytes, high one first, and no index follows: 1211 data bytes and the
    // checksum make 1212, sent as 4 and 188.
    const int n = std::uint8_t(reply.at(4)) * 256 + std::uint8_t(reply.at(5));
    if (n < 1 || reply.size() < 6 + n)
        return {};
    const QByteArray body = reply.mid(6, n - 1);
    if (sum(body) != std::uint8_t(reply.at(6 + n - 1)))
        return {};
    return body;
}

QByteArray Host::receive(int size, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        pending.append(poll());
        if (pending.size() >= size || clock.elapsed() > timeoutMs || lost)
            break;
        QTest::qWait(2);
    }
    // On a timeout or a lost link this is shorter than asked; surplus bytes stay pending for the
    // next call.
    const QByteArray out = pending.left(size);
    pending.remove(0, out.size());
    return out;
}

QByteArray Host::collect(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        pending.append(poll());
        QTest::qWait(5);
    }
    pending.append(poll());
    QByteArray out = pending;
    pending.clear();
    return out;
}

// Unlike collect(), this neither returns nor clears what is already pending.
QByteArray Host::collectWhile(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    while (condition() && clock.elapsed() < timeoutMs) {
        out.append(poll());
        QTest::qWait(2);
    }
    return out;
}

QByteArray Host::readAllWhole()
{
    return recordData(exchange(frame({0xF8, 0xFF}), 3 + 1 + 2 + 1211 + 1), 0xF8);
}

QByteArray Host::readAllPackets()
{
    QByteArray record;
    for (int k = 0; k < 22; ++k) {
        const QByteArray data =
            packetData(exchange(frame({0xFC, k}), 3 + 1 + 1 + 1 + 56 + 1), 0xFC, k);
        if (data.isNull())
            return {};
        record.append(data);
    }
    return record;
}

TcpHost::TcpHost(quint16 port)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.waitForConnected(3000);
}

void TcpHost::send(const QByteArray &bytes)
{
    socket.write(bytes);
    socket.flush();
}

QByteArray TcpHost::poll()
{
    const QByteArray bytes = socket.readAll();
    if (!bytes.isEmpty())
        readSizes.append(int(bytes.size()));
    // Tested after reading, so bytes that came before the connection closed are still returned.
    if (socket.state() != QAbstractSocket::ConnectedState)
        lost = true;
    return bytes;
}

UsbHost::UsbHost()
{
    dev = hid_open(0x2E3C, 0xAF01, nullptr);
    if (dev)
        hid_set_nonblocking(dev, 1);
}

UsbHost::~UsbHost()
{
    if (dev)
        hid_close(dev);
}

void UsbHost::send(const QByteArray &bytes)
{
    // One report of exactly 64 bytes: longer input is cut, shorter input is filled with zeros.
    QByteArray report = bytes.left(64);
    report.append(QByteArray(64 - report.size(), '\0'));
    if (!dev ||
        hid_write(dev, reinterpret_cast<const unsigned char *>(report.constData()), 64) != 64)
        lost = true;
}

QByteArray UsbHost::poll()
{
    QByteArray out;
    unsigned char report[64];
    // Reads until no report is waiting. This relies on the non-blocking mode set in the
    // constructor; otherwise the last read would hang.
    while (dev && !lost) {
        const int n = hid_read(dev, report, sizeof report);
        if (n < 0)
            lost = true;
        if (n <= 0)
            break;
        out.append(reinterpret_cast<const char *>(report), n);
    }
    return out;
}

} // namespace simtest
