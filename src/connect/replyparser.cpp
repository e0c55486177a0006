#include "replyparser.h"

#include "alldata.h"
#include "linklog.h"

namespace communication {

namespace {

// Status replies and item acknowledgements are sent as one report; everything up to its end is
// filler.
constexpr int ReportSize = 64;

quint8 byteAt(const QByteArray &buffer, qsizetype pos)
{
    // A checksum byte that has not arrived yet counts as 0.
    return pos < buffer.size() ? static_cast<quint8>(buffer.at(pos)) : 0;
}

quint8 sumOf(const QByteArray &buffer, qsizetype from, qsizetype count)
{
    unsigned sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += static_cast<quint8>(buffer.at(from + i));
    return static_cast<quint8>(sum % 256);
}

// The length of the longest end of `buffer` that is the beginning of `tag` and shorter than it: a
// tag whose first bytes came with this read and whose rest is on its way.
qsizetype growingTail(const QByteArray &buffer, const QByteArray &tag)
{
    for (qsizetype n = qMin(buffer.size(), tag.size() - 1); n > 0; --n) {
        if (buffer.endsWith(tag.left(n)))
            return n;
    }
    return 0;
}

ReplyParser::Step incomplete(const QByteArray &buffer, qsizetype h)
{
    LINK_LOG << "reply " << Qt::hex << int(byteAt(buffer, h + 3)) << Qt::dec
             << " incomplete, kept for the next read";
    return {};
}

// A data reply starting at the frame head `h` whose length field is `lengthBytes` wide.
ReplyParser::Step cutDataReply(QByteArray &buffer, qsizetype h, int lengthBytes)
{
    const qsizetype lengthPos = h + 4;
    const qsizetype dataPos = lengthPos + lengthBytes;
    if (buffer.size() < dataPos)
        return incomplete(buffer, h);
    const int n = lengthBytes == 1
                      ? byteAt(buffer, lengthPos)
                      : byteAt(buffer, lengthPos) * 256 + byteAt(buffer, lengthPos + 1);
    if (buffer.size() - dataPos < n)
        return incomplete(buffer, h);
    // n counts the data bytes and the checksum byte; with n of 0 or 1 the sum of no bytes is
    // compared with the byte right after the length field.
    const int dataCount = n > 1 ? n - 1 : 0;
    const qsizetype sumPos = dataPos + dataCount;
    const quint8 sum = sumOf(buffer, dataPos, dataCount);
    const quint8 sent = byteAt(buffer, sumPos);
    LINK_LOG << "reply " << Qt::hex << int(byteAt(buffer, h + 3)) << Qt::dec << " length " << n
             << " sum " << int(sum) << " at " << sumPos << " is " << int(sent);

    ReplyParser::Step step;
    step.at = h;
    if (sum == sent) {
        step.kind = ReplyParser::Reply;
        step.key = buffer.mid(h, 4);
        step.bytes = buffer.mid(h + 3, 1 + lengthBytes + n);
        // A packet reply: code, length, packet index, data, checksum.
        if (lengthBytes == 1)
            step.packet = n >= 2 ? byteAt(buffer, dataPos) : ReplyParser::Unnamed;
        if (lengthBytes == 2)
            LINK_LOG << "record cut from " << LINK_HEX(buffer);
    } else {
        step.kind = ReplyParser::Silent;
        LINK_LOG << "bad checksum, reply dropped";
    }
    // The device sends one byte more than the reply; it goes with it.
    buffer.remove(h, 3 + 1 + lengthBytes + n + 1);
    return step;
}

} // namespace

bool ReplyParser::isStatusCode(quint8 code)
{
    switch (code) {
    case 0x00:
    case 0x7F:
    case 0xF1:
    case 0xF9:
    case 0xFB:
    case 0xFD:
    case 0xFE:
        return true;
    default:
        return false;
    }
}

bool ReplyParser::isShortCode(quint8 code)
{
    return code == 0xF2 || code == 0xFA || code == 0xFC;
}

bool ReplyParser::isLongCode(quint8 code)
{
    return code == 0xF3 || code == 0xF7 || code == 0xF8;
}

ReplyParser::Step ReplyParser::next(QByteArray &buffer, const QByteArray &handshakeAnswer)
{
    Step step;
    if (buffer.isEmpty())
        return step;

    if (!handshakeAnswer.isEmpty() && buffer.startsWith(handshakeAnswer)) {
        step.kind = Reply;
        step.bytes = buffer.left(handshakeAnswer.size());
        step.key = step.bytes;
        buffer.remove(0, handshakeAnswer.size());
        return step;
    }

    // A firmware acknowledgement counts only where a reply can begin: in front of the first frame
    // head. Behind it the tag's bytes may be free user data of a record (CH1 band gains of +12,
    // -6.3 and -2.5 dB are F0 39 5F), and that reply is cut by its own length.
    const qsizetype h = buffer.indexOf(AllData::FrameHead);
    const qsizetype tagPos = buffer.indexOf(AllData::UpgradeTag);
    if (tagPos >= 0 && (h < 0 || tagPos < h)) {
        step.kind = Upgrade;
        step.at = tagPos;
        step.bytes = buffer.mid(tagPos, 4);
        step.key = step.bytes;
        buffer.remove(tagPos, ReportSize);
        return step;
    }

    if (h < 0) {
        // A read can end anywhere, also one or two bytes into a reply: whatever of its end could
        // still become a frame head, a firmware acknowledgement or the handshake answer waits for
        // the rest.
        qsizetype keep = qMax(growingTail(buffer, AllData::FrameHead),
                              growingTail(buffer, AllData::UpgradeTag));
        if (!handshakeAnswer.isEmpty() && buffer.size() < handshakeAnswer.size() &&
            handshakeAnswer.startsWith(buffer))
            keep = buffer.size();
        if (keep < buffer.size()) {
            LINK_LOG << "clear " << LINK_HEX(buffer.left(buffer.size() - keep));
            buffer.remove(0, buffer.size() - keep);
        }
        return step;
    }
    if (buffer.size() <= h + 3)
        return step; // the code byte is still on its way

    const quint8 code = static_cast<quint8>(buffer.at(h + 3));
    if (isShortCode(code))
        return cutDataReply(buffer, h, 1);
    if (isLongCode(code))
        return cutDataReply(buffer, h, 2);

    step.key = buffer.mid(h, 4);
    step.at = h;
    if (isStatusCode(code)) {
        LINK_LOG << "status " << LINK_HEX(step.key);
        step.kind = Reply;
        step.bytes = QByteArray(1, static_cast<char>(code));
    } else {
        step.kind = Silent;
    }
    buffer.remove(h, ReportSize);
    return step;
}

qsizetype ReplyParser::pending(const QByteArray &buffer)
{
    const qsizetype h = buffer.indexOf(AllData::FrameHead);
    if (h < 0 || buffer.size() <= h + 3)
        return 0;
    return buffer.size() - h;
}

bool ReplyParser::answers(const Step &step, const QByteArray &flag, const QByteArray &frame)
{
    if (flag.isEmpty() || !step.key.contains(flag))
        return false;
    if (step.packet == NoPacket)
        return true;
    // The packet requests (FC k, FA m k, F2 m k) end their payload with the packet index, just
    // before the frame's checksum.
    return frame.size() >= 2 && step.packet == static_cast<quint8>(frame.at(frame.size() - 2));
}

} // namespace communication
