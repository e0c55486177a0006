/*
 * Builds replies as plain byte strings, without keeping any state: packets and records are a fixed
 * head, then code, length and data, closed by an additive checksum. Padding and checksum damage
 * are separate steps on a finished reply, and damage has to come first, because it changes the
 * last byte.
 */
#include "replybuilder.h"

#include "protocol.h"

namespace ampsim {

namespace {

// Adds modulo 256: 0xFF and 0x02 give 0x01.
std::uint8_t sum(const QByteArray &bytes)
{
    std::uint8_t s = 0;
    for (char c : bytes)
        s = std::uint8_t(s + std::uint8_t(c));
    return s;
}

} // namespace

QByteArray ReplyBuilder::handshake(bool wrong)
{
    return wrong ? protocol::WrongHandshakeAnswer : protocol::HandshakeAnswer;
}

QByteArray ReplyBuilder::status(std::uint8_t code)
{
    return protocol::FrameHead + char(code);
}

QByteArray ReplyBuilder::packet(std::uint8_t code, std::uint8_t index, const QByteArray &data)
{
    const QByteArray body = char(index) + data;
    QByteArray out = protocol::FrameHead;
    out.append(char(code));
    out.append(char(body.size() + 1));
    out.append(body);
    out.append(char(sum(body)));
    return out;
}

QByteArray ReplyBuilder::record(std::uint8_t code, const QByteArray &data)
{
    const int n = int(data.size()) + 1;
    QByteArray out = protocol::FrameHead;
    out.append(char(code));
    // With 300 data bytes n is 301, sent as 1 and 45.
    out.append(char(n / 256));
    out.append(char(n % 256));
    out.append(data);
    out.append(char(sum(data)));
    return out;
}

QByteArray ReplyBuilder::upgrade(std::uint8_t block)
{
    return protocol::UpgradeTag + char(block);
}

QByteArray ReplyBuilder::padded(const QByteArray &reply)
{
    // The + 1 gives a reply that already fills its reports one more of filler: 63 bytes grow to
    // 64, but 64 grow to 128.
    const int size = (int(reply.size()) / protocol::ReportSize + 1) * protocol::ReportSize;
    QByteArray out = reply;
    out.append(QByteArray(size - int(reply.size()), '\0'));
    return out;
}

QByteArray ReplyBuilder::withBadChecksum(const QByteArray &reply)
{
    QByteArray out = reply;
    // XOR with a non-zero value is sure to change the byte; an empty reply has none to change.
    if (!out.isEmpty())
        out[out.size() - 1] = char(std::uint8_t(out.back()) ^ 0x5A);
    return out;
}

} // namespace ampsim
