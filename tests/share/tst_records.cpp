/*
 * Checks how the model turns into the mode record and the longer device record and back, and what
 * IsValidModeRecord accepts. Helpers write the static AllData fields directly, Snapshot copies
 * them for comparison, and resetModel() between saving and loading makes sure that values seen
 * afterwards came from the record. The mode record holds six channel blocks of 169 bytes, two of
 * 89 and a flag byte, 1193 in all; the device record appends 18 bytes of device-wide values. The
 * mode loader accepts any byte values once the length suffices; judging their ranges is left to
 * IsValidModeRecord.
 */
#include "modelfixture.h"

#include <QtTest>

#include <cstring>

namespace {

// Gives every field of every channel a value that differs from its default, spread over the
// byte (and for the two-byte fields, the word) so that a swapped or shifted field shows.
void fillChannels()
{
    for (int ch = 0; ch < AllData::ChannelCount; ++ch) {
        ChannelRecord &r = AllData::ChOUT[ch];
        r.Vol = 60 + ch;
        // The values may lie outside a field's coding, such as Mute 100 where 0 and 127 are valid:
        // the loader stores bytes without judging them.
        r.Mute = 100 + ch;
        r.ByPass = quint8(200 + ch);
        // EqCount bounds the loop, since slots past it are not saved. The remainders keep Gain in
        // 1 to 240, QValue in 4 to 150 and Freq in 0 to 2855.
        for (int i = 0; i < r.EqCount; ++i) {
            r.Gain[i] = quint8((ch * 31 + i * 7) % 240 + 1);
            r.QValue[i] = quint8(4 + (ch + i * 5) % 147);
            r.Freq[i] = (ch * 100 + i * 91 + 300) % 2856;
            r.Staus[i] = quint8((i + ch) % 2 ? 127 : 1 + i);
        }
        r.LCutFreq = 100 + ch * 300;
        // The two filter types run in opposite step: an even index gives 1 for the low cut and 2
        // for the high cut, an odd one the reverse, so exchanged fields show.
        r.LCutType = quint8(1 + ch % 2);
        r.LCutSlope = quint8(1 + ch % 4);
        r.HCutFreq = 2800 - ch * 200;
        r.HCutType = quint8(2 - ch % 2);
        r.HCutSlope = quint8(ch < 4 ? 4 : 1 + ch % 2);
        r.Phase = 120 + ch;
        r.Delay = 960 - ch * 37;
    }
}

// Names the first field in which two channel records differ; empty when they agree. Compares
// field by field because the record has padding.
QString channelDiff(int ch, const ChannelRecord &a, const ChannelRecord &b)
{
    auto diff = [ch](const char *field, int i, long x, long y) {
        return QStringLiteral("CH%1 %2[%3]: %4 != %5").arg(ch + 1).arg(field).arg(i).arg(x).arg(y);
    };
// The macro returns from channelDiff() at the first difference and uses #f to put the field's name
// in the message; it works only where a, b and diff are in scope.
#define SAME(f)                                                                                    \
    if (a.f != b.f)                                                                                \
    return diff(#f, 0, a.f, b.f)
    SAME(Mute);
    SAME(Vol);
    SAME(LCutFreq);
    SAME(LCutType);
    SAME(LCutSlope);
    SAME(HCutSlope);
    SAME(HCutFreq);
    SAME(HCutType);
    SAME(ByPass);
    SAME(EqCount);
    SAME(Phase);
    SAME(Delay);
#undef SAME
    // Runs over all BandCount slots, also those past the channel's EqCount, so a loader that
    // writes beyond the count is noticed.
    for (int i = 0; i < AllData::BandCount; ++i) {
        if (a.Gain[i] != b.Gain[i])
            return diff("Gain", i, a.Gain[i], b.Gain[i]);
        if (a.QValue[i] != b.QValue[i])
            return diff("QValue", i, a.QValue[i], b.QValue[i]);
        if (a.Staus[i] != b.Staus[i])
            return diff("Staus", i, a.Staus[i], b.Staus[i]);
        if (a.Freq[i] != b.Freq[i])
            return diff("Freq", i, a.Freq[i], b.Freq[i]);
    }
    return {};
}

// A copy of the channels and device-wide settings at one moment. LanguageIndex and the byte
// buffers are not part of it, so a test that cares about them has to check them itself.
struct Snapshot
{
    ChannelRecord ch[AllData::ChannelCount];
    int mainVol, mainMute, eqMode, freqMode, allLink, gate, modeNo, currentCh;
    int pairLink[4];
    int route[AllData::ChannelCount][AllData::InputCount];

    static Snapshot take()
    {
        Snapshot s;
        for (int c = 0; c < AllData::ChannelCount; ++c)
            s.ch[c] = AllData::ChOUT[c];
        s.mainVol = AllData::MainVol;
        s.mainMute = AllData::MainMute;
        s.eqMode = AllData::EqModeFlag;
        s.freqMode = AllData::FreqModeFlag;
        s.allLink = AllData::AllLink;
        s.gate = AllData::GateValue;
        s.modeNo = AllData::ModeNo;
        s.currentCh = AllData::CurrentCH;
        // The sizes come from the snapshot's arrays, so these must keep the element type and shape
        // of the model's arrays.
        std::memcpy(s.pairLink, AllData::PairLink, sizeof s.pairLink);
        std::memcpy(s.route, AllData::RouteMap, sizeof s.route);
        return s;
    }

    QString channelsDiff(const Snapshot &o) const
    {
        for (int c = 0; c < AllData::ChannelCount; ++c) {
            const QString d = channelDiff(c, ch[c], o.ch[c]);
            if (!d.isEmpty())
                return d;
        }
        return {};
    }

    // Empty when both snapshots agree, otherwise what differs first.
    QString diff(const Snapshot &o) const
    {
        const QString d = channelsDiff(o);
        if (!d.isEmpty())
            return d;
        // The int arrays have no padding, so memcmp is enough for them, unlike for the channel
        // records.
        const bool same = mainVol == o.mainVol && mainMute == o.mainMute && eqMode == o.eqMode &&
                          freqMode == o.freqMode && allLink == o.allLink && gate == o.gate &&
                          modeNo == o.modeNo && currentCh == o.currentCh &&
                          std::memcmp(pairLink, o.pairLink, sizeof pairLink) == 0 &&
                          std::memcmp(route, o.route, sizeof route) == 0;
        return same ? QString() : QStringLiteral("device-wide values differ");
    }
};

// A macro and not a function, because QVERIFY2 returns from the function it stands in and must end
// the test itself. The block keeps d local, so one test can use the macro more than once.
#define VERIFY_SAME(a, b)                                                                          \
    do {                                                                                           \
        const QString d = (a).diff(b);                                                             \
        QVERIFY2(d.isEmpty(), qPrintable(d));                                                      \
    } while (false)

// Sets device-wide values that neither loader may touch where it does not read them.
void setDeviceWide()
{
    // FreqModeFlag is absent here: it is the last byte of the mode record, so the mode loader does
    // write it. RouteMap[3][4] gets 16, the bit 1 << 4 of that input.
    AllData::MainVol = 77;
    AllData::MainMute = 127;
    AllData::EqModeFlag = 1;
    AllData::AllLink = 2;
    AllData::GateValue = 30;
    AllData::ModeNo = 4;
    AllData::CurrentCH = 6;
    AllData::PairLink[1] = 1;
    AllData::RouteMap[3][4] = 16;
}

// Writes one field of the model as a view would: `band` picks the slot of a band field. False
// for a name that is no field.
bool setField(const QString &field, int ch, int band, int value)
{
    // Taken for every field, so ch must be a valid index even for FreqModeFlag, which belongs to
    // no channel. Only the four band fields use band.
    ChannelRecord &r = AllData::ChOUT[ch];
    if (field == "Vol")
        r.Vol = value;
    else if (field == "Mute")
        r.Mute = value;
    else if (field == "ByPass")
        r.ByPass = quint8(value);
    else if (field == "Gain")
        r.Gain[band] = quint8(value);
    else if (field == "QValue")
        r.QValue[band] = quint8(value);
    else if (field == "Freq")
        r.Freq[band] = value;
    else if (field == "Staus")
        r.Staus[band] = quint8(value);
    else if (field == "LCutFreq")
        r.LCutFreq = value;
    else if (field == "LCutType")
        r.LCutType = quint8(value);
    else if (field == "LCutSlope")
        r.LCutSlope = quint8(value);
    else if (field == "HCutFreq")
        r.HCutFreq = value;
    else if (field == "HCutType")
        r.HCutType = quint8(value);
    else if (field == "HCutSlope")
        r.HCutSlope = quint8(value);
    else if (field == "Phase")
        r.Phase = value;
    else if (field == "Delay")
        r.Delay = value;
    else if (field == "FreqModeFlag")
        AllData::FreqModeFlag = value;
    else
        return false;
    return true;
}

// Every field of every channel at the low or the high end of its coding.
void setEdges(bool high)
{
    for (ChannelRecord &r : AllData::ChOUT) {
        r.Vol = high ? 80 : 0;
        r.Mute = r.Phase = high ? AllData::On : 0;
        r.ByPass = quint8(high ? AllData::On : 0);
        for (int i = 0; i < r.EqCount; ++i) {
            r.Gain[i] = quint8(high ? 240 : 0);
            // Not every coding starts at 0: QValue begins at 3 and the two filter types below at
            // 1.
            r.QValue[i] = quint8(high ? 150 : 3);
            r.Freq[i] = high ? AllData::FreqIndexMax : 0;
            r.Staus[i] = quint8(high ? AllData::On : 0);
        }
        r.LCutFreq = r.HCutFreq = high ? AllData::FreqIndexMax : 0;
        r.LCutType = r.HCutType = quint8(high ? 3 : 1);
        r.LCutSlope = r.HCutSlope = quint8(high ? 4 : 0);
        r.Delay = high ? 960 : 0;
    }
    AllData::FreqModeFlag = high ? 1 : 0;
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    // Every test and every data row starts from the default model, as earlier ones leave their
    // values in AllData's static fields.
    void init() { resetModel(); }

    void defaultModeRecord();
    void blockOffsets();
    void modeRoundTrip();
    void anyModeRecordRoundTrips();
    void modeRecordLeavesDeviceWideValues();
    void wideValues();
    void rejectedRecords_data();
    void rejectedRecords();
    void deviceRecord();
    void deviceRecordTrailingBytes_data();
    void deviceRecordTrailingBytes();
    void valueOutsideItsCodingIsInvalid_data();
    void valueOutsideItsCodingIsInvalid();
    void edgeValuesAreValid_data();
    void edgeValuesAreValid();
    void validityNeedsTheWholeLayout();
};

void TestRecords::defaultModeRecord()
{
    const QByteArray rec = AllData::SaveModeData();
    QCOMPARE(rec.size(), AllData::ModeRecordSize);
    QCOMPARE(AllData::ModeRecordLength(), AllData::ModeRecordSize);
    QCOMPARE(AllData::DeviceRecordLength(), AllData::DeviceRecordSize);

    // CH1 begins with volume 50, mute and bypass 0, then 31 gains of 120, 31 QValue bytes of 3 and
    // the first frequency words 0, 5 and 11.
    QByteArray head = hex("320000");
    head += QByteArray(31, '\x78');
    head += QByteArray(31, '\x03');
    head += hex("00000005000b");
    QCOMPARE(rec.left(head.size()).toHex(), head.toHex());
    // The last 11 bytes of CH1's block: low cut at 0, type 3, slope 0; high cut at 2855 (0b27),
    // type 3, slope 0; phase 0; delay 0.
    QCOMPARE(rec.mid(158, 11).toHex(), hex("000003000b270300000000").toHex());
    QCOMPARE(rec.right(8).toHex(), hex("0050030300000000").toHex());
}

void TestRecords::blockOffsets()
{
    // A block is 3 + 5 * bands + 11 bytes: 169 for the 31 bands of CH1 to CH6 and 89 for the 15 of
    // CH7 and CH8. Hence CH7 starts at 6 * 169 = 1014, CH8 at 1103, and FreqModeFlag sits at 1192.
    const int starts[8] = {0, 169, 338, 507, 676, 845, 1014, 1103};
    for (int ch = 0; ch < 8; ++ch)
        AllData::ChOUT[ch].Vol = 0x10 + ch;
    AllData::FreqModeFlag = 1;
    const QByteArray rec = AllData::SaveModeData();
    for (int ch = 0; ch < 8; ++ch)
        QCOMPARE(quint8(rec[starts[ch]]), quint8(0x10 + ch));
    QCOMPARE(quint8(rec[1192]), quint8(1));
}

void TestRecords::modeRoundTrip()
{
    fillChannels();
    AllData::FreqModeFlag = 1;
    const Snapshot expected = Snapshot::take();
    const QByteArray rec = AllData::SaveModeData();
    QCOMPARE(rec.size(), AllData::ModeRecordSize);

    // Without the reset the loaded model would match even if the loader stored nothing.
    resetModel();
    QVERIFY(AllData::LoadModeData(rec));
    VERIFY_SAME(Snapshot::take(), expected);
    QCOMPARE(AllData::SaveModeData(), rec);
}

void TestRecords::anyModeRecordRoundTrips()
{
    // Every byte of the layout lands in a field wide enough to hold it, so nothing is lost.
    QByteArray rec(AllData::ModeRecordSize, '\0');
    // 131 is odd, so the pattern repeats only after 256 bytes and neighbouring bytes differ. The
    // values ignore the codings; FreqModeFlag, for one, gets 9.
    for (int i = 0; i < rec.size(); ++i)
        rec[i] = char((i * 131 + 17) & 0xFF);
    QVERIFY(AllData::LoadModeData(rec));
    QCOMPARE(AllData::SaveModeData(), rec);

    // The round trip alone would hide two fields swapped on both sides; read some back by position
    // (CH1 starts at 0 with 31 bands, CH8 at 1103 with 15).
    auto byteAt = [&rec](int pos) { return int(quint8(rec[pos])); };
    // Words are stored high byte first: bytes 65 and 66 hold 84 and 215, so CH1's first frequency
    // is 84 * 256 + 215 = 21719.
    auto wordAt = [&](int pos) { return byteAt(pos) * 256 + byteAt(pos + 1); };
    const ChannelRecord &ch1 = AllData::ChOUT[0];
    const ChannelRecord &ch8 = AllData::ChOUT[7];
    const struct
    {
        const char *field;
        int actual;
        int expected;
    } fields[] = {
        {"CH1 Vol", ch1.Vol, byteAt(0)},
        {"CH1 Mute", ch1.Mute, byteAt(1)}, // 148: read unsigned
        {"CH1 ByPass", ch1.ByPass, byteAt(2)},
        {"CH1 Gain[30]", ch1.Gain[30], byteAt(33)},
        {"CH1 QValue[0]", ch1.QValue[0], byteAt(34)},
        {"CH1 Freq[0]", ch1.Freq[0], wordAt(65)},
        {"CH1 Staus[0]", ch1.Staus[0], byteAt(127)},
        {"CH1 LCutFreq", ch1.LCutFreq, wordAt(158)},
        {"CH1 LCutType", ch1.LCutType, byteAt(160)},
        {"CH1 LCutSlope", ch1.LCutSlope, byteAt(161)},
        {"CH1 HCutFreq", ch1.HCutFreq, wordAt(162)},
        {"CH1 HCutType", ch1.HCutType, byteAt(164)},
        {"CH1 HCutSlope", ch1.HCutSlope, byteAt(165)},
        {"CH1 Phase", ch1.Phase, byteAt(166)},
        {"CH1 Delay", ch1.Delay, wordAt(167)},
        {"CH8 Vol", ch8.Vol, byteAt(1103)},
        {"CH8 Gain[14]", ch8.Gain[14], byteAt(1120)},
        {"CH8 QValue[0]", ch8.QValue[0], byteAt(1121)},
        {"CH8 Freq[14]", ch8.Freq[14], wordAt(1164)},
        {"CH8 Staus[0]", ch8.Staus[0], byteAt(1166)},
        {"CH8 Delay", ch8.Delay, wordAt(1190)},
        {"FreqModeFlag", AllData::FreqModeFlag, byteAt(1192)},
    };
    for (const auto &f : fields)
        QVERIFY2(
            f.actual == f.expected,
            qPrintable(QStringLiteral("%1: %2 != %3").arg(f.field).arg(f.actual).arg(f.expected)));
}

void TestRecords::modeRecordLeavesDeviceWideValues()
{
    fillChannels();
    const QByteArray rec = AllData::SaveModeData();
    resetModel();
    setDeviceWide();
    AllData::ChOUT[6].Gain[20] = 99; // a slot past CH7's count
    const Snapshot before = Snapshot::take();
    // Bytes after the layout are accepted and ignored.
    QVERIFY(AllData::LoadModeData(rec + "extra bytes"));
    const Snapshot after = Snapshot::take();
    QCOMPARE(after.mainVol, before.mainVol);
    QCOMPARE(after.mainMute, before.mainMute);
    QCOMPARE(after.eqMode, before.eqMode);
    QCOMPARE(after.allLink, before.allLink);
    QCOMPARE(after.gate, before.gate);
    QCOMPARE(after.modeNo, before.modeNo);
    QCOMPARE(after.currentCh, before.currentCh);
    QCOMPARE(after.pairLink[1], before.pairLink[1]);
    QCOMPARE(after.route[3][4], before.route[3][4]);
    // The record has no bytes for this slot, nor for the band count, so both must outlive the
    // load.
    QCOMPARE(AllData::ChOUT[6].Gain[20], quint8(99));
    QCOMPARE(AllData::ChOUT[6].EqCount, 15);
}

void TestRecords::wideValues()
{
    QByteArray rec = AllData::SaveModeData();
    // FF FF must come back as 65535 and not as -1; the loader takes it although IsValidModeRecord
    // refuses an index above 2855. Further down, 03 C0 is 960 and 01 2C is 300.
    rec[65] = '\xFF'; // CH1 band 1 frequency
    rec[66] = '\xFF';
    rec[167] = '\x03'; // CH1 delay
    rec[168] = '\xC0';
    rec[1190] = '\x01'; // CH8 delay
    rec[1191] = '\x2C';
    QVERIFY(AllData::LoadModeData(rec));
    QCOMPARE(AllData::ChOUT[0].Freq[0], 65535);
    QCOMPARE(AllData::ChOUT[0].Delay, 960);
    QCOMPARE(AllData::ChOUT[7].Delay, 300);
    QCOMPARE(AllData::SaveModeData(), rec);
}

void TestRecords::rejectedRecords_data()
{
    QTest::addColumn<bool>("device");
    QTest::addColumn<int>("size");
    QTest::newRow("empty mode") << false << 0;
    QTest::newRow("one-byte mode") << false << 1;
    QTest::newRow("mode one byte short") << false << AllData::ModeRecordSize - 1;
    QTest::newRow("empty device") << true << 0;
    QTest::newRow("one-byte device") << true << 1;
    // A mode record has the layout of a device record's start, 18 bytes short of the whole, and
    // must not be loaded in part.
    QTest::newRow("mode record as device record") << true << AllData::ModeRecordSize;
    QTest::newRow("device one byte short") << true << AllData::DeviceRecordSize - 1;
}

void TestRecords::rejectedRecords()
{
    QFETCH(bool, device);
    QFETCH(int, size);
    setDeviceWide();
    const Snapshot before = Snapshot::take();
    const QByteArray data(size, '\x11');
    const bool loaded = device ? AllData::LoadDeviceData(data) : AllData::LoadModeData(data);
    QVERIFY(!loaded);
    // A refused record must leave the model alone, so the length has to be checked before the
    // first field is written.
    VERIFY_SAME(Snapshot::take(), before);
}

// Leaves the model filled as a side effect, and deviceRecord() relies on that when it takes its
// channel snapshot after the call.
static QByteArray deviceRecordFixture()
{
    fillChannels();
    AllData::FreqModeFlag = 1;
    QByteArray rec = AllData::SaveModeData();
    // After the mode record come master volume 33, master mute 127, the four PairLink values and
    // AllLink.
    rec += hex("21"
               "7f"
               "01020001"
               "04");
    // One byte per output, bit i for input i + 1: 25 sets inputs 1, 3 and 6. In c0 only bits 6 and
    // 7 are set, which match no input.
    rec += hex("25c03f0120ff0012");
    // The byte 99 appears in none of the values checked; 05 is read as ModeNo and 47 as GateValue
    // 71.
    rec += hex("99"
               "05"
               "47");
    return rec;
}

void TestRecords::deviceRecord()
{
    const QByteArray rec = deviceRecordFixture();
    QCOMPARE(rec.size(), AllData::DeviceRecordSize);
    const Snapshot channels = Snapshot::take();
    resetModel();
    // EqModeFlag is set to 1 because loading a device record must put it back to 0; CurrentCH and
    // LanguageIndex must survive the load.
    AllData::EqModeFlag = 1;
    AllData::CurrentCH = 6;
    AllData::LanguageIndex = 1;

    QVERIFY(AllData::LoadDeviceData(rec));
    const QString d = Snapshot::take().channelsDiff(channels);
    QVERIFY2(d.isEmpty(), qPrintable(d));
    QCOMPARE(AllData::FreqModeFlag, 1);
    QCOMPARE(AllData::MainVol, 0x21);
    QCOMPARE(AllData::MainMute, 127);
    const int pairs[4] = {1, 2, 0, 1};
    for (int p = 0; p < 4; ++p)
        QCOMPARE(AllData::PairLink[p], pairs[p]);
    QCOMPARE(AllData::AllLink, 4);
    // An entry is the input's bit or 0: the byte 12 becomes 2 and 16 for inputs 2 and 5, and ff
    // gives the same row as 3f.
    const int routes[8][6] = {{1, 0, 4, 0, 0, 32}, {0, 0, 0, 0, 0, 0},  {1, 2, 4, 8, 16, 32},
                              {1, 0, 0, 0, 0, 0},  {0, 0, 0, 0, 0, 32}, {1, 2, 4, 8, 16, 32},
                              {0, 0, 0, 0, 0, 0},  {0, 2, 0, 0, 16, 0}};
    for (int o = 0; o < 8; ++o)
        for (int i = 0; i < 6; ++i)
            QCOMPARE(AllData::RouteMap[o][i], routes[o][i]);
    QCOMPARE(AllData::RouteByte(0), 0x25);
    QCOMPARE(AllData::EqModeFlag, 0);
    QCOMPARE(AllData::ModeNo, 5);
    QCOMPARE(AllData::GateValue, 71);
    QCOMPARE(AllData::CurrentCH, 6);
    QCOMPARE(AllData::LanguageIndex, 1);
}

void TestRecords::deviceRecordTrailingBytes_data()
{
    QTest::addColumn<int>("extra");
    QTest::newRow("one more") << 1;
    QTest::newRow("many more") << 500;
}

void TestRecords::deviceRecordTrailingBytes()
{
    QFETCH(int, extra);
    const QByteArray rec = deviceRecordFixture();
    resetModel();
    QVERIFY(AllData::LoadDeviceData(rec));
    const Snapshot exact = Snapshot::take();
    resetModel();
    QVERIFY(AllData::LoadDeviceData(rec + QByteArray(extra, '\xEE')));
    VERIFY_SAME(Snapshot::take(), exact);
}

void TestRecords::valueOutsideItsCodingIsInvalid_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("ch");
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("value");
    // The first value past each end of a coding; an end at 0 has no byte below it. The channels
    // and bands vary so that a walk that loses its place in the layout shows.
    QTest::newRow("Vol 81") << "Vol" << 0 << 0 << 81;
    QTest::newRow("Mute 1") << "Mute" << 1 << 0 << 1;
    QTest::newRow("Mute 126") << "Mute" << 1 << 0 << 126;
    QTest::newRow("Mute 128") << "Mute" << 1 << 0 << 128;
    QTest::newRow("ByPass 1") << "ByPass" << 2 << 0 << 1;
    QTest::newRow("ByPass 126") << "ByPass" << 2 << 0 << 126;
    QTest::newRow("ByPass 128") << "ByPass" << 2 << 0 << 128;
    QTest::newRow("Gain 241") << "Gain" << 3 << 30 << 241;
    QTest::newRow("QValue 2") << "QValue" << 6 << 0 << 2;
    QTest::newRow("QValue 151") << "QValue" << 4 << 17 << 151;
    QTest::newRow("Freq 2856") << "Freq" << 5 << 30 << 2856;
    QTest::newRow("Freq 65535") << "Freq" << 0 << 0 << 65535;
    QTest::newRow("Staus 1") << "Staus" << 7 << 14 << 1;
    QTest::newRow("Staus 126") << "Staus" << 6 << 14 << 126;
    QTest::newRow("Staus 128") << "Staus" << 0 << 30 << 128;
    QTest::newRow("LCutFreq 2856") << "LCutFreq" << 1 << 0 << 2856;
    QTest::newRow("LCutType 0") << "LCutType" << 2 << 0 << 0;
    QTest::newRow("LCutType 4") << "LCutType" << 3 << 0 << 4;
    QTest::newRow("LCutSlope 5") << "LCutSlope" << 4 << 0 << 5;
    QTest::newRow("HCutFreq 2856") << "HCutFreq" << 7 << 0 << 2856;
    QTest::newRow("HCutType 0") << "HCutType" << 5 << 0 << 0;
    QTest::newRow("HCutType 4") << "HCutType" << 6 << 0 << 4;
    QTest::newRow("HCutSlope 5") << "HCutSlope" << 7 << 0 << 5;
    QTest::newRow("Phase 1") << "Phase" << 0 << 0 << 1;
    QTest::newRow("Phase 126") << "Phase" << 3 << 0 << 126;
    QTest::newRow("Phase 128") << "Phase" << 5 << 0 << 128;
    QTest::newRow("Delay 961") << "Delay" << 7 << 0 << 961;
    QTest::newRow("FreqModeFlag 2") << "FreqModeFlag" << 0 << 0 << 2;
}

void TestRecords::valueOutsideItsCodingIsInvalid()
{
    QFETCH(QString, field);
    QFETCH(int, ch);
    QFETCH(int, band);
    QFETCH(int, value);
    // The default record must pass first; with one field changed after that, a refusal can only
    // come from that field.
    QVERIFY(AllData::IsValidModeRecord(AllData::SaveModeData()));
    // False means the row names an unknown field, so the failure points at the table and not at
    // the validity check.
    QVERIFY(setField(field, ch, band, value));
    QVERIFY(!AllData::IsValidModeRecord(AllData::SaveModeData()));
}

void TestRecords::edgeValuesAreValid_data()
{
    QTest::addColumn<bool>("high");
    QTest::newRow("low ends") << false;
    QTest::newRow("high ends") << true;
}

void TestRecords::edgeValuesAreValid()
{
    QFETCH(bool, high);
    setEdges(high);
    // Slots past a channel's count are not in the record, whatever the model holds there.
    AllData::ChOUT[6].Gain[20] = 255;
    AllData::ChOUT[7].Freq[15] = 65535;
    const QByteArray rec = AllData::SaveModeData();
    QVERIFY(AllData::IsValidModeRecord(rec));
    // Bytes past the layout are not judged, as the loader does not read them.
    QVERIFY(AllData::IsValidModeRecord(rec + QByteArray(4, '\xFF')));
    resetModel();
    QVERIFY(AllData::LoadModeData(rec));
    QCOMPARE(AllData::SaveModeData(), rec);
}

void TestRecords::validityNeedsTheWholeLayout()
{
    const QByteArray rec = AllData::SaveModeData();
    QVERIFY(AllData::IsValidModeRecord(rec));
    // One missing byte is enough for a refusal, here the last one, which holds FreqModeFlag; the
    // length counts as well as the values.
    QVERIFY(!AllData::IsValidModeRecord(rec.left(rec.size() - 1)));
    QVERIFY(!AllData::IsValidModeRecord(QByteArray()));
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
