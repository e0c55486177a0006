// The device's replies, laid out as a device that speaks in 64-byte reports sends them.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace ampsim {

class ReplyBuilder
{
public:
    static QByteArray handshake(bool wrong = false);
    // A status or item acknowledgement: head and code.
    static QByteArray status(std::uint8_t code);
    // Code, length, packet index, data, sum (length counts index, data and sum).
    static QByteArray packet(std::uint8_t code, std::uint8_t index, const QByteArray &data);
    // Code, 16-bit length (high byte first), data, sum (length counts data and sum).
    static QByteArray record(std::uint8_t code, const QByteArray &data);
    static QByteArray upgrade(std::uint8_t block);

    // Zero bytes up to a multiple of 64 with at least one filler byte after the reply: the
    // host's parser removes one byte more than a data reply.
    static QByteArray padded(const QByteArray &reply);
    // Breaks the checksum byte of a packet or record reply (unpadded).
    static QByteArray withBadChecksum(const QByteArray &reply);
};

} // namespace ampsim
