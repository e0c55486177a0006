/*
 * Drives the process-wide AllData model through Qt Test and compares its conversions, defaults,
 * link lookup, channel copy and route packing with fixed numbers. Qt Test pairs a slot named with
 * a _data suffix with the slot of the same name and runs that slot once per row, fetching the
 * columns by name. Because the state under test is static, resetModel runs before every run, so a
 * test may set just the fields it needs. The conversion tests combine hand-picked rows at the
 * edges of a scale with loops over its whole range.
 */
#include "modelfixture.h"

#include <QtTest>

#include <cstring>

// Value scales, defaults and the link bookkeeping of the parameter model.
class TestAllData : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and again before each data row, so link
    // settings or edits made by one row never reach the next.
    void init() { resetModel(); }

    void indexToFreq_data();
    void indexToFreq();
    void freqToIndex_data();
    void freqToIndex();
    void freqGridRoundTrip();
    void freqBetweenGridPointsMapsDown();

    void gainCoding_data();
    void gainCoding();
    void gainRoundTrip();
    void qCoding_data();
    void qCoding();
    void qRoundTrip();

    void gateText_data();
    void gateText();

    void defaults();
    void defaultsLeaveUntouchedState();

    void linkPartners_data();
    void linkPartners();
    void copyChannelKeepsPhaseAndDelay();
    void copyChannelIgnoresBadIndices();

    void routeByte();
};

void TestAllData::indexToFreq_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("hz");
    // Rows sit on both sides of each change of step: 1 Hz up to index 130, then 2, 3, 4 and
    // finally 10 Hz from index 1255 on. For example, index 306 is 500 + 3 = 503 Hz and index 1256
    // is 4000 + 10 = 4010 Hz. Index -1 gives 19, so the first segment simply continues below the
    // scale instead of clamping.
    const int rows[][2] = {{0, 20},      {130, 150},    {131, 152},  {305, 500},
                           {306, 503},   {605, 1400},   {606, 1404}, {1255, 4000},
                           {1256, 4010}, {2855, 20000}, {-1, 19}};
    for (const auto &r : rows)
        QTest::addRow("%d", r[0]) << r[0] << r[1];
}

void TestAllData::indexToFreq()
{
    QFETCH(int, index);
    QFETCH(int, hz);
    QCOMPARE(AllData::IndexToFreq(index), hz);
}

void TestAllData::freqToIndex_data()
{
    QTest::addColumn<int>("hz");
    QTest::addColumn<int>("index");
    // A frequency between two grid points takes the lower one: 151 lies between 150 and 152 and
    // gives 130, and 4009 still gives 1255. The ends are not clamped: 19 gives -1, and 20010 gives
    // 2856, one past the index of 20000 Hz. A caller that needs a valid index has to limit the
    // result itself.
    const int rows[][2] = {{20, 0},       {151, 130},    {152, 131},   {501, 305},    {503, 306},
                           {629, 348},    {630, 348},    {4009, 1255}, {20000, 2855}, {19, -1},
                           {20009, 2855}, {20010, 2856}, {100, 80},    {500, 305}};
    for (const auto &r : rows)
        QTest::addRow("%d Hz", r[0]) << r[0] << r[1];
}

void TestAllData::freqToIndex()
{
    QFETCH(int, hz);
    QFETCH(int, index);
    QCOMPARE(AllData::FreqToIndex(hz), index);
}

// Walks the whole grid. Frequencies must rise strictly, because two indices sharing one frequency
// could not both be recovered by FreqToIndex.
void TestAllData::freqGridRoundTrip()
{
    int previous = 0;
    for (int i = 0; i <= AllData::FreqIndexMax; ++i) {
        const int hz = AllData::IndexToFreq(i);
        QVERIFY2(hz > previous, qPrintable(QString::number(i)));
        QCOMPARE(AllData::FreqToIndex(hz), i);
        previous = hz;
    }
}

// Tries every whole frequency from 20 to 20000 Hz and requires the chosen grid point to be the
// highest one not above it.
void TestAllData::freqBetweenGridPointsMapsDown()
{
    for (int hz = 20; hz <= 20000; ++hz) {
        const int index = AllData::FreqToIndex(hz);
        QVERIFY2(AllData::IndexToFreq(index) <= hz, qPrintable(QString::number(hz)));
        // The last index has no grid point above it to compare with.
        if (index < AllData::FreqIndexMax)
            QVERIFY2(AllData::IndexToFreq(index + 1) > hz, qPrintable(QString::number(hz)));
    }
}

void TestAllData::gainCoding_data()
{
    QTest::addColumn<int>("gain");
    QTest::addColumn<double>("db");
    QTest::newRow("floor") << 0 << -12.0;
    QTest::newRow("flat") << 120 << 0.0;
    QTest::newRow("ceiling") << 240 << 12.0;
    QTest::newRow("one step") << 121 << 0.1;
    QTest::newRow("one step down") << 119 << -0.1;
}

void TestAllData::gainCoding()
{
    QFETCH(int, gain);
    QFETCH(double, db);
    QCOMPARE(AllData::GainToDb(static_cast<quint8>(gain)), db);
    QCOMPARE(AllData::DbToGain(db), gain);
}

void TestAllData::gainRoundTrip()
{
    // Truncation must not lose a step on the way back from dB.
    for (int g = 0; g <= 240; ++g)
        QCOMPARE(AllData::DbToGain(AllData::GainToDb(static_cast<quint8>(g))), g);
    // Values between steps drop to the lower step: 0.05 dB is 120.5 and becomes 120, -0.05 dB is
    // 119.5 and becomes 119, and 11.99 dB is 239.9 and becomes 239.
    QCOMPARE(AllData::DbToGain(0.05), 120);
    QCOMPARE(AllData::DbToGain(-0.05), 119);
    QCOMPARE(AllData::DbToGain(11.99), 239);
}

// The byte holds ten times the Q, so 11 stands for 1.1.
void TestAllData::qCoding_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<double>("q");
    QTest::newRow("narrowest") << 3 << 0.3;
    QTest::newRow("widest") << 150 << 15.0;
    QTest::newRow("1.1") << 11 << 1.1;
}

void TestAllData::qCoding()
{
    QFETCH(int, byte);
    QFETCH(double, q);
    QCOMPARE(AllData::QToValue(static_cast<quint8>(byte)), q);
    QCOMPARE(AllData::ValueToQ(static_cast<float>(q)), byte);
}

void TestAllData::qRoundTrip()
{
    // Straight back, a Q may lose its step to single precision (0.7f lies below 0.7); with half a
    // step added, as the band editor does, every byte survives.
    QCOMPARE(AllData::QToValue(7), 0.7);
    QCOMPARE(AllData::ValueToQ(0.7f), 6);
    for (int b = 0; b <= 255; ++b) {
        const double q = AllData::QToValue(static_cast<quint8>(b));
        const int back = AllData::ValueToQ(static_cast<float>(q));
        // The direct way back may lose one step at most, and never gains one.
        QVERIFY2(back == b || back == b - 1, qPrintable(QString::number(b)));
        // Half a step is 0.05: byte 7 becomes 0.75, which scales to 7.5 and truncates to 7, well
        // clear of the rounding error.
        QCOMPARE(AllData::ValueToQ(static_cast<float>(q + 0.05)), b);
    }
    QCOMPARE(AllData::ValueToQ(1.25f), 12);
}

// Zero is a special case, and other values read as value - 101 in dB: 71 gives -30. The last row
// shows that the text goes on past 0 dB.
void TestAllData::gateText_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("off") << 0 << "OFF";
    QTest::newRow("lowest") << 1 << "-100dB";
    QTest::newRow("highest") << 71 << "-30dB";
    QTest::newRow("zero dB") << 101 << "0dB";
    QTest::newRow("above zero") << 102 << "1dB";
}

void TestAllData::gateText()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(AllData::GateText(value), text);
}

void TestAllData::defaults()
{
    // Start from garbage so that every default is really written.
    for (ChannelRecord &rec : AllData::ChOUT)
        std::memset(&rec, 0x5A, sizeof rec);
    // Each value set here and below differs from the default expected later, so a field that
    // LoadDefaults skipped would fail its comparison.
    AllData::EqModeFlag = AllData::FreqModeFlag = AllData::MainMute = 1;
    AllData::MainVol = AllData::AllLink = AllData::GateValue = 7;
    for (int &link : AllData::PairLink)
        link = 2;
    AllData::LoadDefaults();

    QCOMPARE(AllData::EqModeFlag, 0);
    QCOMPARE(AllData::FreqModeFlag, 0);
    QCOMPARE(AllData::MainMute, 0);
    QCOMPARE(AllData::MainVol, 50);
    QCOMPARE(AllData::AllLink, 0);
    QCOMPARE(AllData::GateValue, 0);
    for (int link : AllData::PairLink)
        QCOMPARE(link, 0);

    // These are grid indices, not frequencies: 305 stands for 500 Hz and 2855 for 20000 Hz.
    // Channels with 15 bands use the first 15 entries.
    const int bandIndex[31] = {0,    5,    11,   20,   30,   43,   60,   80,   105, 135, 155,
                               180,  212,  255,  305,  348,  405,  471,  555,  655, 755, 880,
                               1042, 1255, 1355, 1485, 1655, 1855, 2105, 2455, 2855};
    // By channel, the high cut sits at 20000 Hz for the first four, 500 Hz for the next two and
    // 100 Hz for the last two.
    const int hcutFreq[8] = {2855, 2855, 2855, 2855, 305, 305, 80, 80};
    const int hcutSlope[8] = {0, 0, 0, 0, 3, 3, 3, 3};
    for (int ch = 0; ch < AllData::ChannelCount; ++ch) {
        const ChannelRecord &rec = AllData::ChOUT[ch];
        QCOMPARE(rec.Delay, 0);
        QCOMPARE(rec.Mute, 0);
        QCOMPARE(rec.Phase, 0);
        QCOMPARE(rec.Vol, 50);
        QCOMPARE(rec.LCutFreq, 0);
        QCOMPARE(rec.LCutType, quint8(3));
        QCOMPARE(rec.LCutSlope, quint8(0));
        QCOMPARE(rec.HCutType, quint8(3));
        QCOMPARE(rec.HCutFreq, hcutFreq[ch]);
        QCOMPARE(rec.HCutSlope, quint8(hcutSlope[ch]));
        QCOMPARE(rec.EqCount, ch < 6 ? 31 : 15);
        for (int b = 0; b < rec.EqCount; ++b) {
            QCOMPARE(rec.Staus[b], quint8(0));
            QCOMPARE(rec.Gain[b], quint8(120));
            QCOMPARE(rec.QValue[b], quint8(3));
            QCOMPARE(rec.Freq[b], bandIndex[b]);
        }
        // Slots past the count are not the defaults' business.
        for (int b = rec.EqCount; b < AllData::BandCount; ++b)
            QCOMPARE(rec.Gain[b], quint8(0x5A));
    }
    // Index 348 is 503 + 42 * 3 = 629 Hz, the grid point that 630 Hz also maps down to.
    QCOMPARE(AllData::ChOUT[0].Freq[15], 348);
}

// LoadDefaults must leave these fields alone, which is why resetModel clears them itself before
// calling it.
void TestAllData::defaultsLeaveUntouchedState()
{
    AllData::ChOUT[2].ByPass = 127;
    AllData::CurrentCH = 5;
    AllData::RouteMap[1][2] = 4;
    AllData::ModeNo = 3;
    AllData::PcData = "keep";
    AllData::UpgradeBlockNo = 9;
    AllData::LoadDefaults();
    QCOMPARE(AllData::ChOUT[2].ByPass, quint8(127));
    QCOMPARE(AllData::CurrentCH, 5);
    QCOMPARE(AllData::RouteMap[1][2], 4);
    QCOMPARE(AllData::ModeNo, 3);
    QCOMPARE(AllData::PcData, QByteArray("keep"));
    QCOMPARE(AllData::UpgradeBlockNo, 9);
}

// Entry p of pairs ties channels 2p and 2p + 1, and any non-zero value links them. A non-zero
// allLink ties channels 0 to 3 together. Channels count from 0 here, while the row names count
// from CH1.
void TestAllData::linkPartners_data()
{
    QTest::addColumn<QVector<int>>("pairs");
    QTest::addColumn<int>("allLink");
    QTest::addColumn<int>("ch");
    QTest::addColumn<QVector<int>>("partners");
    const QVector<int> none{0, 0, 0, 0};
    QTest::newRow("no links") << none << 0 << 0 << QVector<int>{};
    QTest::newRow("pair from second, edit CH4")
        << QVector<int>{0, 2, 0, 0} << 0 << 3 << QVector<int>{2};
    QTest::newRow("pair from first, edit CH3")
        << QVector<int>{0, 1, 0, 0} << 0 << 2 << QVector<int>{3};
    QTest::newRow("other pair linked") << QVector<int>{1, 0, 0, 0} << 0 << 2 << QVector<int>{};
    QTest::newRow("whole car, edit CH1") << none << 1 << 0 << QVector<int>{1, 2, 3};
    QTest::newRow("whole car, edit CH4") << none << 2 << 3 << QVector<int>{0, 1, 2};
    // Channel 0 is a partner through both links but must be listed once, and the expected order is
    // ascending.
    QTest::newRow("whole car and pair, edit CH2")
        << QVector<int>{1, 0, 0, 0} << 3 << 1 << QVector<int>{0, 2, 3};
    // Channel 5 is outside the group of four, so just its own pair partner, channel 4, is
    // returned.
    QTest::newRow("whole car never reaches CH6")
        << QVector<int>{0, 0, 1, 0} << 1 << 5 << QVector<int>{4};
    QTest::newRow("whole car alone, edit CH8") << none << 4 << 7 << QVector<int>{};
    QTest::newRow("bad channel") << QVector<int>{1, 1, 1, 1} << 1 << 8 << QVector<int>{};
}

void TestAllData::linkPartners()
{
    QFETCH(QVector<int>, pairs);
    QFETCH(int, allLink);
    QFETCH(int, ch);
    QFETCH(QVector<int>, partners);
    for (int p = 0; p < 4; ++p)
        AllData::PairLink[p] = pairs[p];
    AllData::AllLink = allLink;
    QCOMPARE(AllData::LinkPartners(ch), partners);
}

// Phase and Delay differ between source and target beforehand, so copying either by mistake would
// show.
void TestAllData::copyChannelKeepsPhaseAndDelay()
{
    ChannelRecord &src = AllData::ChOUT[0];
    src.Vol = 12;
    src.Mute = 127;
    src.ByPass = 127;
    src.Gain[4] = 200;
    src.Freq[30] = 1000;
    src.HCutSlope = 4;
    src.Phase = 127;
    src.Delay = 480;
    AllData::ChOUT[1].Phase = 0;
    AllData::ChOUT[1].Delay = 17;

    AllData::CopyChannel(0, 1);
    const ChannelRecord &dst = AllData::ChOUT[1];
    QCOMPARE(dst.Vol, 12);
    QCOMPARE(dst.Mute, 127);
    QCOMPARE(dst.ByPass, quint8(127));
    QCOMPARE(dst.Gain[4], quint8(200));
    QCOMPARE(dst.Freq[30], 1000);
    QCOMPARE(dst.HCutSlope, quint8(4));
    QCOMPARE(dst.Phase, 0);
    QCOMPARE(dst.Delay, 17);
}

void TestAllData::copyChannelIgnoresBadIndices()
{
    // The saved mode bytes serve as a before and after snapshot for a negative source, a target
    // one past the last channel and a copy onto itself.
    const QByteArray before = AllData::SaveModeData();
    AllData::CopyChannel(-1, 0);
    AllData::CopyChannel(0, 8);
    AllData::CopyChannel(3, 3);
    QCOMPARE(AllData::SaveModeData(), before);
}

// Route cells already hold their bit weight rather than a 0 or 1 flag, so row 2 packs to 1 + 4 +
// 32 = 37, or 0x25. An empty row and an index outside the channels both give 0.
void TestAllData::routeByte()
{
    AllData::RouteMap[2][0] = 1;
    AllData::RouteMap[2][2] = 4;
    AllData::RouteMap[2][5] = 32;
    QCOMPARE(AllData::RouteByte(2), 0x25);
    QCOMPARE(AllData::RouteByte(3), 0);
    QCOMPARE(AllData::RouteByte(8), 0);
    QCOMPARE(AllData::RouteByte(-1), 0);
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc include has to
// follow because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAllData)
#include "tst_alldata.moc"
