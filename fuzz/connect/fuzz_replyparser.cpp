// The reply parser fed arbitrary device bytes. Byte 0 picks the flag in flight (and its low bits
// the packet that a packet request in flight asks for), byte 1 the size of
// the reads the bytes arrive in; the rest is what the device sent. Besides crashes and sanitizer
// findings, every step is checked against what the worker relies on.

#include "alldata.h"
#include "fuzzsupport.h"
#include "replies.h"
#include "replyparser.h"

#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

using communication::ReplyParser;

namespace {

const QByteArray Answer = QByteArray::fromHex("A6564C");

using fuzz::check;

QByteArray flagFor(quint8 selector)
{
    const char k = static_cast<char>(selector & 0x3F ? selector : 0xFC);
    switch (selector >> 6) {
    case 0:
        return {};
    case 1:
        return AllData::FrameHead + QByteArray(1, k);
    case 2:
        return AllData::UpgradeTag + QByteArray(1, static_cast<char>(selector & 0x07));
    default:
        return Answer;
    }
}

quint8 sumOf(const QByteArray &bytes)
{
    return static_cast<quint8>(replies::sum8(bytes));
}

void checkReply(const QByteArray &reply)
{
    check(!reply.isEmpty());
    const quint8 code = static_cast<quint8>(reply.at(0));
    if (reply == Answer)
        return;
    if (ReplyParser::isStatusCode(code)) {
        check(reply.size() == 1);
        return;
    }
    const bool isShort = ReplyParser::isShortCode(code);
    check(isShort || ReplyParser::isLongCode(code));
    const int lengthBytes = isShort ? 1 : 2;
    check(reply.size() >= 1 + lengthBytes);
    const int n = isShort ? quint8(reply.at(1)) : quint8(reply.at(1)) * 256 + quint8(reply.at(2));
    check(reply.size() == 1 + lengthBytes + n);
    if (n >= 1)
        check(sumOf(reply.mid(1 + lengthBytes, n - 1)) == quint8(reply.back()));
}

QByteArray packetRequest(quint8 packet)
{
    return replies::frame(QByteArray::fromHex("FC") + char(packet));
}

// A reply acknowledges only the request whose flag it carries: a status or data reply the flag
// F0 75 8F and its code, a firmware acknowledgement the tag and its block; a packet reply only the
// request for the packet it names. The request asks for packet `packet`.
void checkAcknowledgement(const ReplyParser::Step &step, const QByteArray &flag, quint8 packet)
{
    const bool acknowledges = ReplyParser::answers(step, flag, packetRequest(packet));
    switch (step.kind) {
    case ReplyParser::Upgrade:
        check(acknowledges == (!flag.isEmpty() && step.bytes.contains(flag)));
        break;
    case ReplyParser::Reply:
        if (step.bytes == Answer) {
            check(acknowledges == (flag == Answer));
        } else if (step.bytes.size() == 1) {
            check(acknowledges == (flag == AllData::FrameHead + step.bytes));
        } else {
            const bool named = ReplyParser::isShortCode(quint8(step.bytes.at(0)));
            const bool samePacket =
                !named || (step.bytes.size() > 3 && quint8(step.bytes.at(2)) == packet &&
                           quint8(step.bytes.at(1)) >= 2);
            check(acknowledges == (flag == AllData::FrameHead + step.bytes.left(1) && samePacket));
        }
        break;
    case ReplyParser::Silent:
        // An item acknowledgement F0 75 8F c, or a dropped data reply that acknowledges nothing.
        check(!acknowledges || (flag.size() == 4 && flag.startsWith(AllData::FrameHead)));
        break;
    case ReplyParser::End:
        break;
    }
}

// The worker lets a reply in progress hold its wait open only while it grows: that must be a data
// reply whose code is in and whose length has not been reached, so that no reply can grow for
// longer than its length says; what can only begin a tag is no reply in progress.
void checkPending(const QByteArray &kept, qsizetype head)
{
    const qsizetype pending = ReplyParser::pending(kept);
    if (pending == 0) {
        check(head < 0 || kept.size() - head <= 3);
        return;
    }
    check(head >= 0 && pending == kept.size() - head);
    const quint8 code = quint8(kept.at(head + 3));
    const bool isShort = ReplyParser::isShortCode(code);
    check(isShort || ReplyParser::isLongCode(code));
    const int lengthBytes = isShort ? 1 : 2;
    if (pending < 4 + lengthBytes)
        return;
    const int n = isShort ? quint8(kept.at(head + 4))
                          : quint8(kept.at(head + 4)) * 256 + quint8(kept.at(head + 5));
    check(pending < 4 + lengthBytes + n);
}

// A well-formed data reply built from the input, with the firmware tag's bytes put somewhere
// inside it (they are free user data in a record), comes through whole and raises no firmware
// acknowledgement, whatever the read size.
void checkTagInsideReply(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return;
    const bool isLong = (data[0] & 1) != 0;
    QByteArray body(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));
    body.truncate(isLong ? 1400 : 200);
    body.insert(qMin<qsizetype>(data[1], body.size()), AllData::UpgradeTag);
    const QByteArray reply =
        isLong ? replies::longReply(0xF8, body) : replies::shortReply(0xFC, body);
    const QByteArray stream = replies::padded(reply + '\0');

    // A read may end anywhere, one byte into the reply too.
    const qsizetype readSize = qMax<qsizetype>(1, data[2]);
    QByteArray buffer;
    int replies = 0;
    for (qsizetype at = 0; at < stream.size(); at += readSize) {
        buffer.append(stream.mid(at, readSize));
        for (;;) {
            const ReplyParser::Step step = ReplyParser::next(buffer, Answer);
            if (step.kind == ReplyParser::End)
                break;
            check(step.kind == ReplyParser::Reply);
            check(step.bytes == reply.mid(3));
            ++replies;
        }
    }
    check(replies == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("veltra.link=false"));
        return true;
    }();
    (void)quiet;
    checkTagInsideReply(data, size);
    if (size < 2)
        return 0;
    QByteArray flag = flagFor(data[0]);
    const quint8 packet = data[0] & 0x07;
    const qsizetype readSize = data[1] == 0 ? 1 : data[1];
    const QByteArray stream(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    QByteArray buffer;
    for (qsizetype at = 0; at < stream.size(); at += readSize) {
        buffer.append(stream.mid(at, readSize));
        for (;;) {
            const qsizetype before = buffer.size();
            const ReplyParser::Step step = ReplyParser::next(buffer, Answer);
            if (step.kind == ReplyParser::End) {
                // What is kept waits for the rest of a reply behind a frame head, or is the
                // beginning of a head, a firmware tag or the handshake answer; a firmware tag in
                // front of that head would have been taken.
                const qsizetype head = buffer.indexOf(AllData::FrameHead);
                const bool growing = buffer.size() < 3 && (AllData::FrameHead.startsWith(buffer) ||
                                                           AllData::UpgradeTag.startsWith(buffer) ||
                                                           Answer.startsWith(buffer));
                check(buffer.isEmpty() || head >= 0 || growing);
                const qsizetype tag = buffer.indexOf(AllData::UpgradeTag);
                check(tag < 0 || tag > head);
                checkPending(buffer, head);
                break;
            }
            check(buffer.size() < before);
            checkAcknowledgement(step, flag, packet);
            if (step.kind == ReplyParser::Reply)
                checkReply(step.bytes);
            if (step.kind == ReplyParser::Upgrade)
                check(step.bytes.startsWith(AllData::UpgradeTag));
            if (ReplyParser::answers(step, flag, packetRequest(packet)))
                flag.clear();
        }
    }
    return 0;
}
