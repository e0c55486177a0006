/*
 * Checks, byte for byte, the frames that AllData::GetFrame builds from the shared static model.
 * Apart from the two-byte handshake, a frame is the head f0 75 8f, a length byte, the payload and
 * a one-byte sum of the payload; the length normally counts payload plus sum. Table functions
 * supply rows that do not depend on one another. The packet tests call the builder repeatedly,
 * because it uses up the firmware, PC and mode buffers as it goes and the order of calls matters.
 */
#include "modelfixture.h"

#include <QtTest>

#include <functional>

using Setup = std::function<void()>;
Q_DECLARE_METATYPE(Setup)

// Command frames, acknowledgement flags and the packet builders that consume the model's buffers.
class TestFrames : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before each test function and each data row, but after the _data function
    // has filled the table. A row therefore carries its model changes as a function to run later;
    // changes made while building the table would be reset.
    void init() { resetModel(); }

    void commandFrames_data();
    void commandFrames();
    void unusedTypesAndBadIndices_data();
    void unusedTypesAndBadIndices();

    void packFrame_data();
    void packFrame();
    void flags();

    void firmwareImage_data();
    void firmwareImage();
    void firmwareFirstPacketAndExhaustedImage();

    void pcDataDownload();
    void modeImport();
    void downloadOtherKinds();
};

void TestFrames::commandFrames_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("ch");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<QByteArray>("expected");

    using A = AllData;
    // commandFrames() calls the cell unconditionally, and calling an empty std::function throws,
    // so rows without changes carry a lambda that does nothing.
    const Setup none = [] {};
    auto row = [](const char *name, const Setup &setup, int type, int ch, int b, int c,
                  const char *frame) {
        QTest::newRow(name) << setup << type << ch << b << c << hex(frame);
    };

    row("upgrade end", none, A::CmdUpgradeEnd, -1, -1, -1, "f0758f0000");
    row("handshake", none, A::CmdHandshake, -1, -1, -1, "a55a");
    row("host connects", none, A::CmdHost, 127, -1, -1, "f0758f03ff7f7e");
    row("host leaves", none, A::CmdHost, 0, -1, -1, "f0758f03ff00ff");
    row("read packet 5", none, A::CmdReadPacket, -1, -1, 5, "f0758f03fc0501");
    row("read all", none, A::CmdReadAll, -1, -1, -1, "f0758f03f8fff7");
    row("read all ignores arguments", none, A::CmdReadAll, 5, 6, 7, "f0758f03f8fff7");
    row(
        "mute CH2", [] { A::ChOUT[1].Mute = 127; }, A::CmdMute, 1, -1, -1, "f0758f0401057f85");
    row("volume CH3", none, A::CmdVol, 2, -1, -1, "f0758f0402043238");
    row(
        "phase CH8", [] { A::ChOUT[7].Phase = 127; }, A::CmdPhase, 7, -1, -1, "f0758f0407067f8c");
    row("delays zero", none, A::CmdDelay, 9, 6, -1,
        "f0758f130906000000000000000000000000000000000f");
    // The eight delays travel as words, high byte first, in channel order: 960 is 03c0 and 300 is
    // 012c. The 2 + 16 payload bytes plus the sum give length 0x13, and the payload adds up to
    // 0x100, so the sum byte is 00.
    row(
        "delays set",
        [] {
            A::ChOUT[0].Delay = 960;
            A::ChOUT[3].Delay = 300;
            A::ChOUT[7].Delay = 1;
        },
        A::CmdDelay, 9, 6, -1,
        "f0758f130906"
        "03c000000000012c"
        "0000000000000001"
        "00");
    row(
        "bypass CH5", [] { A::ChOUT[4].ByPass = 127; }, A::CmdByPass, 4, -1, -1,
        "f0758f0404097f8c");
    row("low cut CH1", none, A::CmdLCut, 0, 2, -1, "f0758f0700020000030005");
    row(
        "low cut CH6 set",
        [] {
            A::ChOUT[5].LCutFreq = 1000;
            A::ChOUT[5].LCutType = 1;
            A::ChOUT[5].LCutSlope = 4;
        },
        A::CmdLCut, 5, 2, -1, "f0758f07050203e80104f7");
    row("high cut CH1", none, A::CmdHCut, 0, 3, -1, "f0758f0700030b27030038");
    row("high cut CH7", none, A::CmdHCut, 6, 3, -1, "f0758f070603005003035f");
    row("band 16 CH1", none, A::CmdBand, 0, 1, 15, "f0758f0900010f0378015c00e8");
    // The payload order is channel, 01, band index, QValue (96 is 150), Gain (f0 is 240),
    // frequency word, Staus. QValue goes before Gain here, the reverse of the mode record.
    row(
        "band 31 CH2 set",
        [] {
            A::ChOUT[1].QValue[30] = 150;
            A::ChOUT[1].Gain[30] = 240;
            A::ChOUT[1].Staus[30] = 127;
        },
        A::CmdBand, 1, 1, 30, "f0758f0901011e96f00b277f57");
    row("mode store 5, sum wraps", none, A::CmdModeStore, -1, -1, 5, "f0758f03fb0500");
    row("recall packet", none, A::CmdRecallPacket, 1, 0, -1, "f0758f04fa0100fb");
    row(
        "recall mode 1", [] { A::ModeNo = 1; }, A::CmdRecall, 4, -1, -1, "f0758f03f701f8");
    // The length byte counts three payload bytes while two are present, the case that the
    // packFrame() row with n past the end pins down.
    row(
        "mode read 2", [] { A::ModeNo = 2; }, A::CmdModeRead, -1, -1, -1, "f0758f04f302f5");
    row(
        "eq mode graphic", [] { A::EqModeFlag = 1; }, A::CmdEqMode, 9, -1, -1, "f0758f040903010d");
    row(
        "freq mode three-way", [] { A::FreqModeFlag = 1; }, A::CmdFreqMode, 9, -1, -1,
        "f0758f040904010e");
    row(
        "master volume 80", [] { A::MainVol = 80; }, A::CmdMainVol, 3, 4, 5, "f0758f040901505a");
    row(
        "master mute", [] { A::MainMute = 127; }, A::CmdMainMute, -1, -1, -1, "f0758f0409027f8a");
    row(
        "whole-car link 3", [] { A::AllLink = 3; }, A::CmdAllLink, -1, -1, -1, "f0758f0408050310");
    // Pair p is sent under code p + 1, so pair 0 gives 08 01 and pair 3 gives 08 04; the byte
    // after it is the PairLink entry.
    row(
        "pair 0 linked", [] { A::PairLink[0] = 1; }, A::CmdPairLink, 8, 0, -1, "f0758f040801010a");
    row(
        "pair 3 from second", [] { A::PairLink[3] = 2; }, A::CmdPairLink, 8, 3, -1,
        "f0758f040804020e");
    row("eq reset CH3", none, A::CmdEqReset, 2, -1, -1, "f0758f0402087f89");
    // A RouteMap entry holds its input's own bit, 1 << i, or 0, so inputs 1 and 3 give 01 + 04 =
    // 05 in a single byte.
    row(
        "route inputs 1 and 3 to CH1",
        [] {
            A::RouteMap[0][0] = 1;
            A::RouteMap[0][2] = 4;
        },
        A::CmdRoute, 0, -1, -1, "f0758f050905000513");
    row(
        "route all inputs to CH8",
        [] {
            for (int i = 0; i < 6; ++i)
                A::RouteMap[7][i] = 1 << i;
        },
        A::CmdRoute, 7, -1, -1, "f0758f050905073f54");
    row("mode read packet", none, A::CmdModeReadPacket, 3, 21, -1, "f0758f04f203150a");
    row("upgrade start", none, A::CmdUpgradeStart, -1, -1, -1, "f0758f03fe7f7d");
    row("gate off", none, A::CmdGate, 0, -1, -1, "f0758f0409070010");
    row("gate -30 dB", none, A::CmdGate, 71, -1, -1, "f0758f0409074757");
    row("factory reset", none, A::CmdFactoryReset, -1, -1, -1, "f0758f03f97f78");
}

void TestFrames::commandFrames()
{
    QFETCH(Setup, setup);
    QFETCH(int, type);
    QFETCH(int, ch);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(QByteArray, expected);
    setup();
    // Taken after setup(), so it holds the row's changes. The second comparison shows that
    // building a frame alters nothing the mode record covers.
    const QByteArray before = AllData::SaveModeData();
    QCOMPARE(AllData::GetFrame(type, ch, b, c).toHex(), expected.toHex());
    QCOMPARE(AllData::SaveModeData(), before);
}

void TestFrames::unusedTypesAndBadIndices_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("ch");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    for (int type : {10, 11, 14, 15, 30, 32, -2, 36, 1000, INT_MIN})
        QTest::addRow("type %d", type) << type << 0 << 1 << 0;
    QTest::newRow("volume of CH9") << int(AllData::CmdVol) << 8 << -1 << -1;
    QTest::newRow("mute of channel -1") << int(AllData::CmdMute) << -1 << -1 << -1;
    QTest::newRow("high cut of the group") << int(AllData::CmdHCut) << 9 << 3 << -1;
    QTest::newRow("band 32") << int(AllData::CmdBand) << 0 << 1 << 31;
    QTest::newRow("band -1") << int(AllData::CmdBand) << 0 << 1 << -1;
    QTest::newRow("pair 4") << int(AllData::CmdPairLink) << 8 << 4 << -1;
    QTest::newRow("pair -1") << int(AllData::CmdPairLink) << 8 << -1 << -1;
    QTest::newRow("route of output 9") << int(AllData::CmdRoute) << 8 << -1 << -1;
    QTest::newRow("import of mode 7") << int(AllData::CmdDownload) << 6 << 2 << 0;
}

void TestFrames::unusedTypesAndBadIndices()
{
    QFETCH(int, type);
    QFETCH(int, ch);
    QFETCH(int, b);
    QFETCH(int, c);
    // The row for mode 7 passes b = 2, the kind that consumes ModeData. The filler in slot 0 shows
    // that a refused call takes no bytes from there.
    AllData::ModeData[0] = QByteArray(100, 'x');
    QVERIFY(AllData::GetFrame(type, ch, b, c).isEmpty());
    QCOMPARE(AllData::ModeData[0].size(), 100);
}

void TestFrames::packFrame_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("whole payload") << 3 << hex("010203") << hex("f0758f0401020306");
    // The whole payload is written whatever n is; n sets only the length byte, n + 1, and how many
    // bytes the sum covers. Positions past the payload's end add zero: f3 + 02 = f5 with length
    // 04.
    QTest::newRow("n past the end counts zeros") << 3 << hex("f302") << hex("f0758f04f302f5");
    QTest::newRow("n shorter than payload") << 1 << hex("0a0b") << hex("f0758f020a0b0a");
    QTest::newRow("n zero") << 0 << hex("0a0b") << hex("f0758f010a0b00");
    QTest::newRow("n negative") << -1 << hex("0a0b") << hex("f0758f000a0b00");
    // n works as a signed byte: 128 becomes -128, so the length byte is 0x81 and nothing is
    // summed, while 259 becomes 3 and gives length 04.
    QTest::newRow("n 128 is negative") << 128 << hex("0a0b") << hex("f0758f810a0b00");
    QTest::newRow("n 256 wraps to zero") << 256 << hex("0a0b") << hex("f0758f010a0b00");
    QTest::newRow("n 259 wraps to three") << 259 << hex("010203") << hex("f0758f0401020306");
    QTest::newRow("empty payload") << 0 << QByteArray() << hex("f0758f0100");
    QTest::newRow("sum wraps") << 2 << hex("ffff") << hex("f0758f03fffffe");
}

void TestFrames::packFrame()
{
    QFETCH(int, n);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expected);
    QCOMPARE(AllData::PackFrame(n, payload).toHex(), expected.toHex());
}

void TestFrames::flags()
{
    // Both flag builders keep only the low byte: 0x1F8 leaves f8, and 258, which is 0x102, leaves
    // 02. They differ in the three bytes before it.
    QCOMPARE(AllData::FrameFlag(0x07), hex("f0758f07"));
    QCOMPARE(AllData::FrameFlag(0x1F8), hex("f0758ff8"));
    QCOMPARE(AllData::FrameFlag(127), hex("f0758f7f"));
    QCOMPARE(AllData::UpgradeFlag(0), hex("f0395f00"));
    QCOMPARE(AllData::UpgradeFlag(0xFF), hex("f0395fff"));
    QCOMPARE(AllData::UpgradeFlag(258), hex("f0395f02"));
    QCOMPARE(AllData::FrameHead, hex("f0758f"));
}

// Byte i is 7i + 3 modulo 256, so neighbouring bytes differ and shifted data shows: byte 36 is 255
// and byte 37 is 6. A shorter image equals the start of a longer one, which the first-packet test
// relies on.
static QByteArray testImage(int size)
{
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return image;
}

void TestFrames::firmwareImage_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("two full blocks") << 2048;
    QTest::newRow("short last block") << 1030;
    QTest::newRow("less than one packet") << 40;
    QTest::newRow("exactly one packet") << 57;
}

// Drives the builder the way the upgrade sender does: the first block is loaded by the sender as
// block 0, and the packet index is advanced before every call but the first.
void TestFrames::firmwareImage()
{
    QFETCH(int, size);
    const QByteArray image = testImage(size);
    AllData::UpgradeImage = image;
    AllData::UpgradeBlock = AllData::UpgradeImage.left(1024);
    AllData::UpgradeImage.remove(0, AllData::UpgradeBlock.size());
    AllData::UpgradeBlockNo = 0;
    AllData::UpgradePacketNo = 0;

    QByteArray received;
    int expectedBlock = 0;
    int expectedPacket = 0;
    int packets = 0;
    while (!AllData::UpgradeBlock.isEmpty() || !AllData::UpgradeImage.isEmpty()) {
        if (packets > 0)
            ++AllData::UpgradePacketNo;
        // Must be read before GetFrame(), which takes bytes out of the block and, when the block
        // is empty, first loads up to 1024 more from the image.
        const int blockLeft = AllData::UpgradeBlock.isEmpty()
                                  ? qMin(1024, int(AllData::UpgradeImage.size()))
                                  : int(AllData::UpgradeBlock.size());
        // Loading a new block raises the block number and restarts the packet numbers at 0, even
        // though the index was advanced just above.
        if (AllData::UpgradeBlock.isEmpty()) {
            ++expectedBlock;
            expectedPacket = 0;
        }
        const QByteArray f = AllData::GetFrame(AllData::CmdUpgradePacket);
        const int chunk = qMin(57, blockLeft);
        // Seven bytes surround the data: three of head, the length, the block number, the packet
        // number and the sum. The length byte is four less than the frame size, as it leaves out
        // the head and itself.
        QCOMPARE(f.size(), chunk + 7);
        QCOMPARE(f.left(3), AllData::FrameHead);
        QCOMPARE(quint8(f[3]), quint8(chunk + 3));
        QCOMPARE(quint8(f[4]), quint8(expectedBlock));
        QCOMPARE(quint8(f[5]), quint8(expectedPacket));
        quint8 sum = 0;
        for (int i = 4; i < f.size() - 1; ++i)
            sum = quint8(sum + quint8(f[i]));
        QCOMPARE(quint8(f.back()), sum);
        received += f.mid(6, chunk);
        QCOMPARE(AllData::UpgradeSent, int(received.size()));
        ++expectedPacket;
        QVERIFY(++packets < 100);
    }
    QCOMPARE(received, image);
    // A full block needs 18 packets, 17 of 57 bytes and one of 55, since a packet does not cross
    // into the next block. For 1030 bytes that is 18 plus (6 + 56) / 57 = 1, so 19.
    QCOMPARE(packets, (size / 1024) * 18 + ((size % 1024) + 56) / 57);
}

void TestFrames::firmwareFirstPacketAndExhaustedImage()
{
    AllData::UpgradeImage = testImage(2048);
    AllData::UpgradeBlockNo = -1; // the builder loads and counts the first block itself here
    QByteArray first = AllData::GetFrame(AllData::CmdUpgradePacket);
    QCOMPARE(first.size(), 64);
    QCOMPARE(first.left(6), hex("f0758f3c0000"));
    QCOMPARE(first.mid(6, 57), testImage(57));
    QCOMPARE(AllData::UpgradeBlock.size(), 1024 - 57);
    QCOMPARE(AllData::UpgradeImage.size(), 1024);

    // An exhausted image still gives a packet, numbered as the next block, without data.
    AllData::UpgradeImage.clear();
    AllData::UpgradeBlock.clear();
    AllData::UpgradeBlockNo = 1;
    AllData::UpgradePacketNo = 5;
    QCOMPARE(AllData::GetFrame(AllData::CmdUpgradePacket).toHex(), hex("f0758f03020002").toHex());
    QCOMPARE(AllData::UpgradeBlockNo, 2);
    QCOMPARE(AllData::UpgradePacketNo, 0);
}

void TestFrames::pcDataDownload()
{
    const QByteArray record = testImage(1193);
    AllData::PcData = record;
    QByteArray received;
    for (int c = 0; c <= 20; ++c) {
        // 1193 bytes make 20 packets of 57 and one of 53. PcData is used up on the way, so a
        // second download needs the buffer filled again.
        const QByteArray f = AllData::GetFrame(AllData::CmdDownload, -1, 1, c);
        const int chunk = c < 20 ? 57 : 53;
        QCOMPARE(f.size(), chunk + 7);
        QCOMPARE(f.left(6), AllData::FrameHead + QByteArray(1, char(chunk + 3)) + '\xFD' +
                                QByteArray(1, char(c)));
        quint8 sum = 0;
        for (int i = 4; i < f.size() - 1; ++i)
            sum = quint8(sum + quint8(f[i]));
        QCOMPARE(quint8(f.back()), sum);
        received += f.mid(6, chunk);
    }
    QCOMPARE(received, record);
    QVERIFY(AllData::PcData.isEmpty());
    // With the buffer empty the frame still carries its counter: fd + 15 is 112 in hex, so the sum
    // byte is 12.
    QCOMPARE(AllData::GetFrame(AllData::CmdDownload, -1, 1, 21).toHex(),
             hex("f0758f03fd1512").toHex());
    // The counter travels as its low byte.
    QCOMPARE(AllData::GetFrame(AllData::CmdDownload, -1, 1, 0x115).toHex(),
             hex("f0758f03fd1512").toHex());
}

void TestFrames::modeImport()
{
    const QByteArray record = testImage(1193);
    AllData::ModeData[3] = record;
    AllData::ModeData[4] = "untouched";
    QByteArray received;
    for (int c = 0; c <= 21; ++c) {
        const QByteArray f = AllData::GetFrame(AllData::CmdDownload, 3, 2, c);
        // The mode index takes one more payload byte, so 56 data bytes fill the 64-byte frame: 21
        // packets of 56 and one of 17 make 1193.
        const int chunk = c < 21 ? 56 : 17;
        QCOMPARE(f.size(), chunk + 8);
        QCOMPARE(quint8(f[3]), quint8(chunk + 4));
        QCOMPARE(f.mid(4, 3), QByteArray("\xF1\x03", 2) + char(c));
        quint8 sum = 0;
        for (int i = 4; i < f.size() - 1; ++i)
            sum = quint8(sum + quint8(f[i]));
        QCOMPARE(quint8(f.back()), sum);
        received += f.mid(7, chunk);
    }
    QCOMPARE(received, record);
    QVERIFY(AllData::ModeData[3].isEmpty());
    QCOMPARE(AllData::ModeData[4], QByteArray("untouched"));
    const QByteArray empty = AllData::GetFrame(AllData::CmdDownload, 3, 2, 22);
    QCOMPARE(empty.toHex(), hex("f0758f04f103160a").toHex());
}

void TestFrames::downloadOtherKinds()
{
    AllData::PcData = "abc";
    // Kinds 3 and 0 yield the bare head, without length or sum, and leave PcData as it was; an
    // index out of range gives an empty result instead.
    QCOMPARE(AllData::GetFrame(AllData::CmdDownload, 0, 3, 0), hex("f0758f"));
    QCOMPARE(AllData::GetFrame(AllData::CmdDownload, 0, 0, 0), hex("f0758f"));
    QCOMPARE(AllData::PcData, QByteArray("abc"));
}

QTEST_GUILESS_MAIN(TestFrames)
#include "tst_frames.moc"
