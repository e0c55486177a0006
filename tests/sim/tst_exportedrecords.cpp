// The imports refuse a mode record with any value outside its coding. Every record the program
// or the amplifier writes into a file must still pass: the amplifier's factory modes, and the
// modes it holds after any run of edits the views can make, sent as the views send them.
#include "alldata.h"
#include "amplifier.h"
#include "crossoverlayout.h"
#include "devicestate.h"
#include "modefiles.h"

#include <algorithm>

#include <QRandomGenerator>
#include <QTest>

namespace {

// Sends one frame of the program to the amplifier; false when the amplifier does not take it.
bool deliver(ampsim::Amplifier &amp, const QByteArray &frame)
{
    bool changed = false;
    return !amp.handle(frame, &changed).isEmpty();
}

// The whole-machine file of the amplifier's six modes, split again as 整机导入 splits it.
bool machineFileLoads(const ampsim::DeviceState &state, QString *fault)
{
    QByteArray records[ModeFiles::BlockCount];
    for (int m = 0; m < ModeFiles::BlockCount; ++m)
        records[m] = state.modes[m].encode();
    const QByteArray file = ModeFiles::joinMachineFile(records);
    QByteArray split[ModeFiles::BlockCount];
    if (!ModeFiles::splitMachineFile(file, split)) {
        *fault = QStringLiteral("the machine file does not split");
        return false;
    }
    for (int m = 0; m < ModeFiles::BlockCount; ++m) {
        if (!AllData::IsValidModeRecord(split[m])) {
            *fault = QStringLiteral("mode %1 is refused").arg(m + 1);
            return false;
        }
    }
    return true;
}

// Where the amplifier's record and the program's first differ; empty when they agree.
QString firstDifference(const QByteArray &device, const QByteArray &program)
{
    if (device.size() != program.size())
        return QStringLiteral("%1 bytes != %2").arg(device.size()).arg(program.size());
    for (int i = 0; i < device.size(); ++i) {
        if (device.at(i) != program.at(i))
            return QStringLiteral("byte %1: %2 != %3")
                .arg(i)
                .arg(quint8(device.at(i)))
                .arg(quint8(program.at(i)));
    }
    return {};
}

// Values that a view may store, the ends of each coding more often than the rest.
class ValidValues
{
public:
    explicit ValidValues(quint32 seed) : random(seed) {}

    int in(int low, int high)
    {
        switch (random.bounded(4)) {
        case 0:
            return low;
        case 1:
            return high;
        default:
            return random.bounded(low, high + 1);
        }
    }
    int onOff() { return random.bounded(2) ? AllData::On : 0; }
    int below(int n) { return random.bounded(n); }

private:
    QRandomGenerator random;
};

// One edit of the model as a view makes it, and the frame that the view sends for it.
QByteArray editOnce(ValidValues &v)
{
    const int ch = v.below(AllData::ChannelCount);
    ChannelRecord &rec = AllData::ChOUT[ch];
    switch (v.below(11)) {
    case 0:
        rec.Vol = v.in(0, 80);
        return AllData::GetFrame(AllData::CmdVol, ch);
    case 1:
        rec.Mute = v.onOff();
        return AllData::GetFrame(AllData::CmdMute, ch);
    case 2:
        rec.Phase = v.onOff();
        return AllData::GetFrame(AllData::CmdPhase, ch);
    case 3:
        // The EQ view's bypass sets the state of every band in use with it.
        rec.ByPass = quint8(v.onOff());
        std::fill(rec.Staus, rec.Staus + rec.EqCount, rec.ByPass);
        return AllData::GetFrame(AllData::CmdByPass, ch);
    case 4: {
        const int band = v.below(rec.EqCount);
        const quint8 state = quint8(v.onOff());
        rec.Gain[band] = quint8(v.in(0, 240));
        rec.QValue[band] = quint8(v.in(3, 150));
        rec.Freq[band] = v.in(0, AllData::FreqIndexMax);
        if (state != rec.Staus[band]) {
            // A band switched on or off: bypassed when no band in use is active.
            rec.Staus[band] = state;
            rec.ByPass = std::count(rec.Staus, rec.Staus + rec.EqCount, 0) > 0 ? 0 : AllData::On;
        }
        return AllData::GetFrame(AllData::CmdBand, ch, 1, band);
    }
    case 5:
        rec.LCutFreq = v.in(0, AllData::FreqIndexMax);
        rec.LCutType = quint8(v.in(1, 3));
        rec.LCutSlope = quint8(v.in(0, 4));
        return AllData::GetFrame(AllData::CmdLCut, ch, 2);
    case 6:
        rec.HCutFreq = v.in(0, AllData::FreqIndexMax);
        rec.HCutType = quint8(v.in(1, 3));
        rec.HCutSlope = quint8(v.in(0, 4));
        return AllData::GetFrame(AllData::CmdHCut, ch, 3);
    case 7:
        rec.Delay = v.in(0, 960);
        return AllData::GetFrame(AllData::CmdDelay, 9, 6);
    case 8:
        // The EQ view's frequency mode, with its crossovers in all eight channels.
        AllData::FreqModeFlag = v.in(0, 1);
        crossovers::write(AllData::ChOUT, AllData::FreqModeFlag);
        return AllData::GetFrame(AllData::CmdFreqMode, 9);
    case 9:
        // The EQ view's reset: flat bands with Q 4.3 on the third-octave centres.
        for (int b = 0; b < rec.EqCount; ++b) {
            rec.Staus[b] = 0;
            rec.Gain[b] = 120;
            rec.QValue[b] = 43;
            rec.Freq[b] = AllData::FreqToIndex(AllData::DefaultBandFreq[b]);
        }
        return AllData::GetFrame(AllData::CmdEqReset, ch);
    default:
        return AllData::GetFrame(AllData::CmdModeStore, -1, -1, v.below(AllData::ModeCount));
    }
}

} // namespace

class TestExportedRecords : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void factoryModesLoad();
    void editedModesLoad_data();
    void editedModesLoad();
};

void TestExportedRecords::init()
{
    // The defaults leave the bypass as they find it; a new amplifier has it off.
    for (ChannelRecord &rec : AllData::ChOUT)
        rec = ChannelRecord{};
    AllData::LoadDefaults();
}

void TestExportedRecords::factoryModesLoad()
{
    QVERIFY(AllData::IsValidModeRecord(AllData::SaveModeData()));

    ampsim::Amplifier amp;
    QVERIFY(AllData::IsValidModeRecord(amp.state.current.encode()));
    QString fault;
    QVERIFY2(machineFileLoads(amp.state, &fault), qPrintable(fault));

    // The amplifier's own EQ reset on every channel, stored as every mode.
    for (int ch = 0; ch < AllData::ChannelCount; ++ch)
        QVERIFY(deliver(amp, AllData::GetFrame(AllData::CmdEqReset, ch)));
    for (int m = 0; m < AllData::ModeCount; ++m)
        QVERIFY(deliver(amp, AllData::GetFrame(AllData::CmdModeStore, -1, -1, m)));
    QVERIFY2(machineFileLoads(amp.state, &fault), qPrintable(fault));
}

void TestExportedRecords::editedModesLoad_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 4u, 5u})
        QTest::addRow("seed %u", seed) << seed;
}

void TestExportedRecords::editedModesLoad()
{
    QFETCH(quint32, seed);
    ValidValues values(seed);
    ampsim::Amplifier amp;
    for (int step = 0; step < 400; ++step) {
        const QByteArray frame = editOnce(values);
        QVERIFY2(deliver(amp, frame), qPrintable(frame.toHex(' ')));

        // 导出 writes the model as it stands; 导入 must take it back unchanged.
        const QByteArray record = AllData::SaveModeData();
        QVERIFY2(AllData::IsValidModeRecord(record), qPrintable(QString::number(step)));
        // The amplifier's reading of the same edits is the same record.
        const QString diff = firstDifference(amp.state.current.encode(), record);
        QVERIFY2(
            diff.isEmpty(),
            qPrintable(
                QStringLiteral("after %1: %2").arg(QString::fromLatin1(frame.toHex(' ')), diff)));
    }
    QString fault;
    QVERIFY2(machineFileLoads(amp.state, &fault), qPrintable(fault));

    // Each stored mode loads into the model and is written back byte for byte.
    for (const ampsim::Setting &mode : amp.state.modes) {
        QVERIFY(AllData::LoadModeData(mode.encode()));
        QCOMPARE(AllData::SaveModeData(), mode.encode());
    }
}

QTEST_GUILESS_MAIN(TestExportedRecords)
#include "tst_exportedrecords.moc"
