#pragma once

// Frames as the host sends them and replies as the amplifier lays them out, with their checksums:
// the one place the tests, the benchmarks and the fuzz targets build them.

#include <QByteArray>

namespace replies {

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Zero filler up to a whole number of 64-byte reports.
inline QByteArray padded(QByteArray bytes)
{
    const qsizetype rest = bytes.size() % 64;
    if (rest != 0 || bytes.isEmpty())
        bytes.append(64 - rest, '\0');
    return bytes;
}

// The 8-bit sum (modulo 256) of every frame and data reply.
inline char sum8(const QByteArray &bytes)
{
    unsigned sum = 0;
    for (char b : bytes)
        sum += static_cast<quint8>(b);
    return static_cast<char>(sum % 256);
}

// A host frame as the program sends it: F0 75 8F, length, payload, sum of the payload.
inline QByteArray frame(const QByteArray &payload)
{
    QByteArray f = hex("F0758F");
    f.append(static_cast<char>(payload.size() + 1));
    f.append(payload);
    f.append(sum8(payload));
    return f;
}

// F0 75 8F code n body sum: n counts the body and the checksum byte.
inline QByteArray shortReply(quint8 code, const QByteArray &body)
{
    QByteArray r = hex("F0758F");
    r.append(static_cast<char>(code));
    r.append(static_cast<char>(body.size() + 1));
    r.append(body);
    r.append(sum8(body));
    return r;
}

inline QByteArray longReply(quint8 code, const QByteArray &body)
{
    const int n = int(body.size()) + 1;
    QByteArray r = hex("F0758F");
    r.append(static_cast<char>(code));
    r.append(static_cast<char>(n / 256));
    r.append(static_cast<char>(n % 256));
    r.append(body);
    r.append(sum8(body));
    return r;
}

// What ReadyRead carries for a data reply: from the code byte through the checksum.
inline QByteArray carried(const QByteArray &reply)
{
    return reply.mid(3);
}

inline QByteArray ramp(int count, int start = 0)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(static_cast<char>((start + i * 7) % 256));
    return bytes;
}

} // namespace replies
