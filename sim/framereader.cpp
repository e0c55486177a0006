#include "framereader.h"

#include "protocol.h"

namespace ampsim {

namespace {

std::uint8_t at(const QByteArray &b, int i)
{
    return std::uint8_t(b.at(i));
}

// The first place where a frame head or the handshake request starts. One pass that stops at the
// first of the two: searching for each separately would scan the whole rest of a large write
// for the handshake at every frame.
int firstStart(const QByteArray &b)
{
    const QByteArray &head = protocol::FrameHead;
    const QByteArray &hello = protocol::HandshakeRequest;
    const char *data = b.constData();
    const qsizetype size = b.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == head.at(0) && QByteArrayView(data + i, size - i).startsWith(head))
            return int(i);
        if (c == hello.at(0) && QByteArrayView(data + i, size - i).startsWith(hello))
            return int(i);
    }
    return -1;
}

} // namespace

FrameReader::Result FrameReader::next(QByteArray *frame, bool upgrading)
{
    for (;;) {
        const int start = firstStart(buffer);
        if (start < 0) {
            // Keep a possible partial head for the next read.
            buffer = buffer.right(2);
            return Result::NeedMore;
        }
        buffer.remove(0, start);
        if (buffer.startsWith(protocol::HandshakeRequest)) {
            *frame = buffer.left(2);
            buffer.remove(0, 2);
            return Result::Frame;
        }
        if (buffer.size() < 4)
            return Result::NeedMore;
        const int length = at(buffer, 3);
        if (length == 0) {
            // The end-of-firmware frame: head, 00, 00, without a sum.
            if (buffer.size() < 5)
                return Result::NeedMore;
            if (at(buffer, 4) != 0) {
                buffer.remove(0, 1);
                continue;
            }
            *frame = buffer.left(5);
            buffer.remove(0, 5);
            return Result::Frame;
        }
        if (!upgrading && length == 4 && buffer.size() >= 5 &&
            at(buffer, 4) == protocol::CmdModeRead) {
            // The host sends the whole-mode read with the length byte of a three-byte payload
            // but only the code and the mode, followed by their sum.
            if (buffer.size() < 7)
                return Result::NeedMore;
            const bool good = std::uint8_t(at(buffer, 4) + at(buffer, 5)) == at(buffer, 6);
            *frame = buffer.left(7);
            buffer.remove(0, good ? 7 : 1);
            return good ? Result::Frame : Result::BadChecksum;
        }
        const int total = 4 + length;
        if (buffer.size() < total)
            return Result::NeedMore;
        std::uint8_t sum = 0;
        for (int i = 4; i < total - 1; ++i)
            sum = std::uint8_t(sum + at(buffer, i));
        if (sum != at(buffer, total - 1)) {
            // Resynchronise on the next head: the length byte itself may be the broken one.
            *frame = buffer.left(total);
            buffer.remove(0, 1);
            return Result::BadChecksum;
        }
        *frame = buffer.left(total);
        buffer.remove(0, total);
        return Result::Frame;
    }
}

} // namespace ampsim
