/*
 * Feeds byte buffers to ReplyParser::next and checks which steps come out, whether they
 * acknowledge the request in flight, and which bytes stay behind. The table of parse() goes
 * through parseAll, which repeats next until End and asks ReplyParser::answers about each step;
 * the other tests call next themselves, to look at single steps or to append bytes between calls.
 * The buffer is the state that carries over: next takes consumed bytes out of it and leaves an
 * unfinished reply there for the following read.
 */
#include "replies.h"
#include "replyparser.h"

#include <QtTest>

using communication::ReplyParser;
using namespace replies;

namespace {

const QByteArray Answer = hex("A6564C");

// Turns a list of replies into one line of hex so that a failed comparison is readable. FB and FD
// become "FB|FD"; the separator keeps them distinct from a single reply FB FD.
QByteArray joined(const QList<QByteArray> &list)
{
    QByteArrayList hexes;
    for (const QByteArray &b : list)
        hexes.append(b.toHex().toUpper());
    return hexes.join('|');
}

// The checksum is the last byte of an unpadded reply, so this must run before padded(), which
// would put filler there. Adding one makes the sum wrong whatever it was, since FF wraps to 00.
// The argument is a copy, so the caller's reply stays intact; it must hold at least one byte.
QByteArray withBadSum(QByteArray reply)
{
    reply[reply.size() - 1] = static_cast<char>(reply.back() + 1);
    return reply;
}

// What one run of parseAll collected. Replies keep their order among themselves, while upgrade
// steps are just counted, so their place between replies is not recorded.
struct Parsed
{
    QList<QByteArray> replies;
    int upgradeRequests = 0;
    bool acknowledged = false;
    QByteArray remaining;
};

// The request in flight: a packet request (FC k) for a packet 0..255, otherwise a frame that
// names no packet.
QByteArray requestFor(int packet)
{
    // A negative packet selects the frame without a packet. Otherwise the number becomes one byte
    // after FC, so packet 3 gives the content FC 03.
    return packet < 0 ? frame(hex("0104")) : frame(hex("FC") + char(packet));
}

// Every step over one read, as the worker takes them when it has nothing more to send: after the
// first acknowledgement nothing is in flight any more.
Parsed parseAll(QByteArray buffer, QByteArray flagInFlight, const QByteArray &frameInFlight)
{
    // buffer and flagInFlight are copies, so next can consume the one and the loop can clear the
    // other without touching the test's data.
    Parsed parsed;
    for (;;) {
        const ReplyParser::Step step = ReplyParser::next(buffer, Answer);
        if (step.kind == ReplyParser::End)
            break;
        // Asked before the step is sorted by kind, because Silent steps acknowledge too although
        // they add nothing to the result.
        if (ReplyParser::answers(step, flagInFlight, frameInFlight)) {
            parsed.acknowledged = true;
            flagInFlight.clear();
        }
        if (step.kind == ReplyParser::Reply)
            parsed.replies.append(step.bytes);
        else if (step.kind == ReplyParser::Upgrade)
            ++parsed.upgradeRequests;
    }
    parsed.remaining = buffer;
    return parsed;
}

} // namespace

class tst_ReplyParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("veltra.link=false")); }
    void parse_data();
    void parse();
    void incompleteReplyCompletesLater_data();
    void incompleteReplyCompletesLater();
    void stepOrderLetsTheWorkerActBetweenReplies();
    void backToBackRepliesSplitAnywhere_data();
    void backToBackRepliesSplitAnywhere();
};

void tst_ReplyParser::parse_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<int>("packet"); // the packet the request in flight asks for, -1 none
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<bool>("acknowledged");
    QTest::addColumn<int>("upgrades");
    QTest::addColumn<QByteArray>("remaining");

    using L = QList<QByteArray>;
    const QByteArray none;
    // n counts the data and the checksum: 19 data bytes and one sum make n=20, and with 4 head
    // bytes and 1 length byte the reply has 25 bytes. The first data byte is the packet index,
    // here 3.
    const QByteArray short20 = shortReply(0xFC, ramp(19, 3));
    // A long reply has two length bytes: 4 + 2 + 200 + 1 = 207 bytes, which take four 64-byte
    // reports.
    const QByteArray long200 = longReply(0xF8, ramp(200, 1));

    QTest::newRow("status FB acknowledges its flag")
        << padded(hex("F0758FFB")) << hex("F0758FFB") << -1 << L{hex("FB")} << true << 0 << none;
    QTest::newRow("status 7F passed on, other flag not acknowledged")
        << padded(hex("F0758F7F")) << hex("F0758FFB") << -1 << L{hex("7F")} << false << 0 << none;
    // Code 04 gives a Silent step: the request counts as acknowledged, but nothing is passed on as
    // a reply.
    QTest::newRow("item acknowledgement 04 is silent")
        << padded(hex("F0758F04")) << hex("F0758F04") << -1 << L{} << true << 0 << none;
    QTest::newRow("item acknowledgement of another item")
        << padded(hex("F0758F05")) << hex("F0758F04") << -1 << L{} << false << 0 << none;
    QTest::newRow("nothing in flight: status acknowledges nothing")
        << padded(hex("F0758FFB")) << none << -1 << L{hex("FB")} << false << 0 << none;
    // 26 bytes of the report make the reply and its extra byte; the other 38 are filler.
    QTest::newRow("short reply n=20 in one report, its packet in flight")
        << padded(short20) << hex("F0758FFC") << 3 << L{carried(short20)} << true << 0 << none;
    // A request written twice is answered twice: the answer for packet 3 is no answer for 4.
    QTest::newRow("packet reply for another packet: passed on, acknowledges nothing")
        << padded(short20) << hex("F0758FFC") << 4 << L{carried(short20)} << false << 0 << none;
    QTest::newRow("data reply of another code acknowledges nothing")
        << padded(long200) << hex("F0758FF3") << -1 << L{carried(long200)} << false << 0 << none;
    // A wrong sum costs the reply both its delivery and its acknowledgement, and its bytes are
    // dropped instead of waiting for more.
    QTest::newRow("short reply with a bad checksum")
        << padded(withBadSum(short20)) << hex("F0758FFC") << -1 << L{} << false << 0 << none;
    QTest::newRow("long reply over several reports")
        << padded(long200) << hex("F0758FF8") << -1 << L{carried(long200)} << true << 0 << none;
    QTest::newRow("long reply with a bad checksum")
        << padded(withBadSum(long200)) << hex("F0758FF8") << -1 << L{} << false << 0 << none;
    // Without an index it names no packet, so it answers no packet request.
    QTest::newRow("short reply n=0 compares the byte after the length")
        << hex("F0758FFC0000") << hex("F0758FFC") << 0 << L{hex("FC00")} << false << 0 << none;
    // With n=0 there is no counted checksum byte; the byte behind the length must be 0, and 05 is
    // not.
    QTest::newRow("short reply n=0, nonzero byte after it")
        << hex("F0758FFC0005") << hex("F0758FFC") << 0 << L{} << false << 0 << none;
    QTest::newRow("long reply n=1 without data") << padded(hex("F0758FF7000100")) << hex("F0758FF7")
                                                 << -1 << L{hex("F7000100")} << true << 0 << none;
    QTest::newRow("handshake answer at position 0")
        << padded(Answer) << Answer << -1 << L{Answer} << true << 0 << none;
    // The answer is recognised at the start of the buffer, unlike an F0 75 8F head, which is also
    // found behind garbage.
    QTest::newRow("handshake answer behind another byte is garbage")
        << padded(hex("00") + Answer) << Answer << -1 << L{} << false << 0 << none;
    QTest::newRow("upgrade reply for the block in flight")
        << padded(hex("F0395F03")) << hex("F0395F03") << -1 << L{} << true << 1 << none;
    QTest::newRow("upgrade reply for another block")
        << padded(hex("F0395F03")) << hex("F0395F02") << -1 << L{} << false << 1 << none;
    // The tag ends the buffer, so there is no block number to compare; the step still counts as an
    // upgrade and nothing is kept waiting.
    QTest::newRow("upgrade reply without its block number")
        << hex("AAF0395F") << hex("F0395F02") << -1 << L{} << false << 1 << none;
    QTest::newRow("upgrade reply first, wherever it is")
        << padded(hex("F0758F7F")) + padded(hex("F0395F00")) << hex("F0758F7F") << -1
        << L{hex("7F")} << true << 1 << none;
    // A record holds free user bytes: CH1 band gains of +12, -6.3 and -2.5 dB are F0 39 5F.
    const QByteArray tagInside = longReply(0xF8, ramp(100, 1) + hex("F0395F") + ramp(60, 5));
    const QByteArray tagInPacket = shortReply(0xFC, hex("00") + hex("78F0395F78") + ramp(14));
    QTest::newRow("record holding the upgrade tag's bytes comes through whole")
        << padded(tagInside) << hex("F0758FF8") << -1 << L{carried(tagInside)} << true << 0 << none;
    QTest::newRow("packet holding the upgrade tag's bytes comes through whole")
        << padded(tagInPacket) << hex("F0758FFC") << 0 << L{carried(tagInPacket)} << true << 0
        << none;
    // tagInside is 4 + 2 + 163 + 1 = 170 bytes with the tag at offsets 106 to 108. The first 150
    // bytes include it, yet it must not be taken for an upgrade reply while the record is
    // unfinished.
    QTest::newRow("incomplete record holding the tag's bytes waits")
        << tagInside.left(150) << hex("F0758FF8") << -1 << L{} << false << 0 << tagInside.left(150);
    QTest::newRow("upgrade reply behind a data reply is still seen")
        << padded(tagInPacket) + padded(hex("F0395F04")) << hex("F0395F04") << -1
        << L{carried(tagInPacket)} << true << 1 << none;
    QTest::newRow("two status replies, one frame acknowledged")
        << padded(hex("F0758FFB")) + padded(hex("F0758FFD")) << hex("F0758FFD") << -1
        << L{hex("FB"), hex("FD")} << true << 0 << none;
    // A read can end anywhere: what can still grow into a reply waits, the rest goes.
    QTest::newRow("a head's first two bytes wait")
        << hex("F075") << none << -1 << L{} << false << 0 << hex("F075");
    QTest::newRow("a head's first byte behind a reply waits")
        << padded(hex("F0758F7F")) + hex("F0") << none << -1 << L{hex("7F")} << false << 0
        << hex("F0");
    QTest::newRow("an upgrade tag's first bytes behind garbage wait")
        << hex("0102F039") << none << -1 << L{} << false << 0 << hex("F039");
    QTest::newRow("the handshake answer's first bytes wait")
        << hex("A656") << none << -1 << L{} << false << 0 << hex("A656");
    QTest::newRow("two bytes that start nothing are dropped")
        << hex("0102") << none << -1 << L{} << false << 0 << none;
    // F0 75 must be followed by 8F; 01 rules a head out, so nothing is left to wait for.
    QTest::newRow("a byte that starts nothing behind a head's start goes")
        << hex("F07501") << none << -1 << L{} << false << 0 << none;
    QTest::newRow("head without its code byte waits")
        << hex("F0758F") << none << -1 << L{} << false << 0 << hex("F0758F");
    QTest::newRow("bytes without any tag are dropped")
        << hex("0102030405060708") << none << -1 << L{} << false << 0 << none;
    QTest::newRow("garbage before a reply goes with the leftovers")
        << hex("AABBCC") + padded(hex("F0758F7F")) << none << -1 << L{hex("7F")} << false << 0
        << none;
    // The head is complete and announces 0x0010 = 16 more bytes. Here the garbage is not trimmed,
    // unlike before a partial tag, so the expected buffer is the whole input.
    QTest::newRow("garbage before an incomplete reply stays with it")
        << hex("AABBCCF0758FF80010") << none << -1 << L{} << false << 0
        << hex("AABBCCF0758FF80010");
    QTest::newRow("short reply missing its last byte waits")
        << short20.left(short20.size() - 1) << none << -1 << L{} << false << 0
        << short20.left(short20.size() - 1);
    QTest::newRow("length byte not yet here")
        << hex("F0758FFA") << none << -1 << L{} << false << 0 << hex("F0758FFA");
}

void tst_ReplyParser::parse()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, flag);
    QFETCH(int, packet);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(bool, acknowledged);
    QFETCH(int, upgrades);
    QFETCH(QByteArray, remaining);

    const Parsed result = parseAll(input, flag, requestFor(packet));
    QCOMPARE(joined(result.replies), joined(replies));
    QCOMPARE(result.acknowledged, acknowledged);
    QCOMPARE(result.upgradeRequests, upgrades);
    QCOMPARE(result.remaining.toHex(), remaining.toHex());
}

void tst_ReplyParser::incompleteReplyCompletesLater_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("cut");

    // 4 + 2 + 1193 + 1 = 1200 bytes before padding, with n = 1194, or 04 AA. Cutting at 5
    // separates these two length bytes, and cutting at 1199 leaves out the checksum.
    const QByteArray longReplyBytes = padded(longReply(0xF3, ramp(1193, 5)));
    const QByteArray shortReplyBytes = padded(shortReply(0xFA, ramp(57, 9)));
    QTest::newRow("long reply, cut in its length field") << longReplyBytes << 5;
    QTest::newRow("long reply, cut in its data") << longReplyBytes << 700;
    QTest::newRow("long reply, cut before its checksum") << longReplyBytes << 1199;
    QTest::newRow("short reply, cut after its head") << shortReplyBytes << 4;
    QTest::newRow("short reply, cut in its data") << shortReplyBytes << 30;
}

void tst_ReplyParser::incompleteReplyCompletesLater()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, cut);

    QByteArray buffer = reply.left(cut);
    ReplyParser::Step step = ReplyParser::next(buffer, Answer);
    QCOMPARE(step.kind, ReplyParser::End);
    // next must leave the unfinished reply untouched, because the rest is appended directly behind
    // it.
    QCOMPARE(buffer, reply.left(cut));

    buffer.append(reply.mid(cut));
    step = ReplyParser::next(buffer, Answer);
    QCOMPARE(step.kind, ReplyParser::Reply);
    QCOMPARE(step.key, reply.left(4));
    // The expected length is read from the reply itself. For F3 it is 4 * 256 + 170 = 1194, so
    // bytes starts with the code at offset 3, runs over 1 + 2 + 1194 bytes and ends with the
    // checksum. The quint8 casts keep values above 7F from turning negative where char is signed.
    const int lengthBytes = ReplyParser::isLongCode(quint8(reply.at(3))) ? 2 : 1;
    const int n =
        lengthBytes == 2 ? quint8(reply.at(4)) * 256 + quint8(reply.at(5)) : quint8(reply.at(4));
    QCOMPARE(step.bytes, reply.mid(3, 1 + lengthBytes + n));
}

// The worker acknowledges and sends the next frame between two steps, so a second reply in the
// same read is checked against the new frame's flag.
void tst_ReplyParser::stepOrderLetsTheWorkerActBetweenReplies()
{
    QByteArray buffer = padded(hex("F0758F05")) + padded(hex("F0758F06"));
    const QByteArray request = frame(hex("0105"));
    ReplyParser::Step first = ReplyParser::next(buffer, Answer);
    QCOMPARE(first.kind, ReplyParser::Silent);
    QVERIFY(ReplyParser::answers(first, hex("F0758F05"), request));
    // 128 bytes went in: the first step takes its reply together with the filler of that report
    // and leaves the second report complete.
    QCOMPARE(buffer.size(), 64);
    ReplyParser::Step second = ReplyParser::next(buffer, Answer);
    QVERIFY(ReplyParser::answers(second, hex("F0758F06"), request));
    QVERIFY(!ReplyParser::answers(second, hex("F0758F05"), request));
    QCOMPARE(ReplyParser::next(buffer, Answer).kind, ReplyParser::End);
    QVERIFY(buffer.isEmpty());
}

// Two replies as the device sends them one right behind the other (an answer and its duplicate,
// or the answers to two copies of a request), with the first read ending at every position.
void tst_ReplyParser::backToBackRepliesSplitAnywhere_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QList<QByteArray>>("replies");
    using L = QList<QByteArray>;
    // A data reply comes with one byte more.
    const QByteArray packet = shortReply(0xFA, hex("07") + ramp(57));
    const QByteArray record = longReply(0xF3, ramp(1193, 2));
    QTest::newRow("two statuses") << padded(hex("F0758FFB")) << padded(hex("F0758FFD"))
                                  << L{hex("FB"), hex("FD")};
    // The packet fills 4 + 1 + 58 + 1 = 64 bytes, so the extra byte spills into a further report.
    QTest::newRow("packet, then a status") << padded(packet + hex("00")) << padded(hex("F0758FF1"))
                                           << L{carried(packet), hex("F1")};
    QTest::newRow("a record twice") << padded(record + hex("00")) << padded(record + hex("00"))
                                    << L{carried(record), carried(record)};
    QTest::newRow("handshake answer, then a status")
        << padded(Answer) << padded(hex("F0758F7F")) << L{Answer, hex("7F")};
    QTest::newRow("two firmware acknowledgements")
        << padded(hex("F0395F03")) << padded(hex("F0395F04")) << L{};
}

void tst_ReplyParser::backToBackRepliesSplitAnywhere()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QList<QByteArray>, replies);
    const QByteArray both = first + second;
    const int upgrades = first.startsWith(hex("F0395F")) ? 2 : 0;
    // Both ends are included: at cut 0 and at cut both.size() one of the two reads is empty. Two
    // 64-byte reports give 129 cuts.
    for (qsizetype cut = 0; cut <= both.size(); ++cut) {
        QList<QByteArray> got;
        int upgradesGot = 0;
        QByteArray buffer = both.left(cut);
        // The empty first item lets the loop parse the bytes up to the cut before the others
        // arrive; the second item completes the input.
        for (const QByteArray &read : {QByteArray(), both.mid(cut)}) {
            buffer.append(read);
            for (ReplyParser::Step step = ReplyParser::next(buffer, Answer);
                 step.kind != ReplyParser::End; step = ReplyParser::next(buffer, Answer)) {
                if (step.kind == ReplyParser::Reply)
                    got.append(step.bytes);
                upgradesGot += step.kind == ReplyParser::Upgrade;
            }
        }
        // The cut position is the message, since a failure would otherwise not tell which split
        // broke.
        QVERIFY2(joined(got) == joined(replies), qPrintable(QString::number(cut)));
        QVERIFY2(upgradesGot == upgrades, qPrintable(QString::number(cut)));
        QVERIFY2(buffer.isEmpty(), qPrintable(QString::number(cut)));
    }
}

QTEST_GUILESS_MAIN(tst_ReplyParser)
#include "tst_replyparser.moc"
