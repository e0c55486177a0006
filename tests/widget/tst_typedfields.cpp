// Every field that takes a typed number, ended with Enter or by leaving it: afterwards the field
// shows what the amplifier holds, which is the value just sent or, for a text that was not taken
// (out of range, incomplete, written with another locale's separator), the value it had before.
// One table runs all the views side by side in one window, as the main window holds them.

#include "../share/modelfixture.h"
#include "sendfixture.h"

#include "alldata.h"
#include "ctouchviewpeq.h"
#include "delaymath.h"
#include "delayview.h"
#include "view_channel.h"
#include "view_gqf.h"
#include "view_hcut.h"
#include "view_lcut.h"
#include "widgetlookup.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// The state every row starts from; each field's "before" text follows from it.
constexpr int StartVol = 41;       // CH2: "41"
// Doubles as the text the master volume field shows before each row, since a volume is displayed
// as the plain stored number.
constexpr int StartMainVol = 30;   // "30"
// Stored in steps, not in a unit of time or length, which is why one value yields three different
// "before" texts. Twice as many steps, 480, reads 10.008 ms, twice 5.004.
constexpr int StartDelay = 240;    // CH3: 5.004 ms, 170.136 cm, 67.053 inch
// A position on the frequency grid, not hertz. In the table position 0 shows 20 Hz, 471 shows 998
// Hz and 2855 shows 20000 Hz.
constexpr int StartLCut = 80;      // 100 Hz
constexpr int StartHCut = 1255;    // 4000 Hz
constexpr int Band = 4;            // band 5
// Gain is stored in tenths of a dB, counted up from -12 dB: (130 - 120) / 10 = 1 dB, so 0 means
// -12 and 240 means 12.
constexpr int StartGain = 130;     // 1 dB
// Q is stored in tenths, so 20 is 2 and a typed 4.5 becomes 45.
constexpr int StartQ = 20;         // 2
constexpr int StartBandFreq = 205; // 300 Hz
// A crossover's frame carries these two beside the frequency, so init() and expectedSend() have to
// use the same values.
constexpr int CutType = 2, CutSlope = 1;

// Tells the test where to find an edit: which view to search, which child to take, and the unit to
// switch to first.
struct Field
{
    const char *view;   // "channel", "delay", "lcut", "hcut", "gqf"
    const char *object; // its object name in that view
    int unit;           // the delay's unit; -1 elsewhere
};

// The keys are repeated in expectedSend(), modelValue(), startValue() and the table of rows, and
// must match there to the letter. The three delay entries name the same line edit and differ only
// in the unit.
const QMap<QString, Field> Fields{
    {"CH2 volume", {"channel", "LineEdit_CH2_Vol", -1}},
    {"master volume", {"channel", "LineEdit_Main_Vol", -1}},
    {"CH3 delay ms", {"delay", "LineEdit_CH3_Delay", DelayMath::Ms}},
    {"CH3 delay cm", {"delay", "LineEdit_CH3_Delay", DelayMath::Cm}},
    {"CH3 delay inch", {"delay", "LineEdit_CH3_Delay", DelayMath::Inch}},
    {"high-pass frequency", {"lcut", "lineEdit_Freq", -1}},
    {"low-pass frequency", {"hcut", "lineEdit_Freq", -1}},
    {"band 5 gain", {"gqf", "lineEdit_Gain_5", -1}},
    {"band 5 Q", {"gqf", "lineEdit_QValue_5", -1}},
    {"band 5 frequency", {"gqf", "lineEdit_Freq_5", -1}},
};

// One byte as two hex digits, for example 41 gives "29". The cast keeps the low eight bits only,
// so the value must lie in 0..255.
QByteArray byteHex(int v)
{
    return QByteArray(1, char(v)).toHex();
}

// High byte first: 1255 is 4 * 256 + 231, which gives "04e7".
QByteArray wordHex(int v)
{
    return byteHex(v / 256) + byteHex(v % 256);
}

// The one send a field makes when it stores `stored`, built from the wire format.
Send expectedSend(const QString &field, int stored)
{
    // The payload starts with the channel's index counted from 0, so CH2 is "01". A typed 33 makes
    // "010421".
    if (field == "CH2 volume")
        return {deviceFlag(0x04), deviceFrame("0104" + byteHex(stored))};
    if (field == "master volume")
        return {deviceFlag(0x01), deviceFrame("0901" + byteHex(stored))};
    // The unit changes only what is shown, so the three delay fields share one frame layout.
    if (field.startsWith("CH3 delay")) {
        QByteArray payload = "0906";
        // A delay edit sends the delays of all the channels together. The others are 0 here
        // because init() clears them, and a start delay on another channel would have to be added
        // to this loop.
        for (int ch = 0; ch < AllData::ChannelCount; ++ch)
            payload += wordHex(ch == 2 ? stored : 0);
        return {deviceFlag(0x06), deviceFrame(payload)};
    }
    if (field == "high-pass frequency")
        return {deviceFlag(0x02),
                deviceFrame("0002" + wordHex(stored) + byteHex(CutType) + byteHex(CutSlope))};
    if (field == "low-pass frequency")
        return {deviceFlag(0x03),
                deviceFrame("0003" + wordHex(stored) + byteHex(CutType) + byteHex(CutSlope))};
    // A band's frame holds Q, gain and frequency together. The two that were not edited keep their
    // start values and only the edited one is replaced.
    int q = StartQ, gain = StartGain, freq = StartBandFreq;
    if (field == "band 5 gain")
        gain = stored;
    else if (field == "band 5 Q")
        q = stored;
    else
        freq = stored;
    // For a gain typed as -3 the stored value is 90, and the payload becomes "000104" "14" "5a"
    // "00cd" "00".
    return {deviceFlag(0x01),
            deviceFrame("000104" + byteHex(q) + byteHex(gain) + wordHex(freq) + byteHex(0))};
}

// What the field edits, as the model holds it.
int modelValue(const QString &field)
{
    // The crossover and band views edit the selected channel, which init() makes channel 0.
    const ChannelRecord &ch1 = AllData::ChOUT[0];
    if (field == "CH2 volume")
        return AllData::ChOUT[1].Vol;
    if (field == "master volume")
        return AllData::MainVol;
    if (field.startsWith("CH3 delay"))
        return AllData::ChOUT[2].Delay;
    if (field == "high-pass frequency")
        return ch1.LCutFreq;
    if (field == "low-pass frequency")
        return ch1.HCutFreq;
    if (field == "band 5 gain")
        return ch1.Gain[Band];
    if (field == "band 5 Q")
        return ch1.QValue[Band];
    // Any name not matched above ends here, so a new field needs its own branch before this line.
    return ch1.Freq[Band];
}

// Used when a text is not taken, to check that the model kept the value init() gave it. An unknown
// name gives 0.
int startValue(const QString &field)
{
    static const QMap<QString, int> start{
        {"CH2 volume", StartVol},
        {"master volume", StartMainVol},
        {"CH3 delay ms", StartDelay},
        {"CH3 delay cm", StartDelay},
        {"CH3 delay inch", StartDelay},
        {"high-pass frequency", StartLCut},
        {"low-pass frequency", StartHCut},
        {"band 5 gain", StartGain},
        {"band 5 Q", StartQ},
        {"band 5 frequency", StartBandFreq},
    };
    return start.value(field);
}

} // namespace

// The window and its views are built once and serve all the rows. What changes from row to row is
// the model, the texts refreshed from it and the signal spies, which init() renews.
class TestTypedFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs this before each data row, not just once per test function, so no row sees the
    // edit of the one before.
    void init();
    void cleanupTestCase();

    void endingAnEdit_data();
    void endingAnEdit();

private:
    // Any name other than the first four gives the band view, so a misspelt view name surfaces
    // later, when the field is looked up in the wrong view.
    QWidget *view(const char *name) const
    {
        const QString n = QLatin1String(name);
        if (n == "channel")
            return channel;
        if (n == "delay")
            return delay;
        if (n == "lcut")
            return lcut;
        if (n == "hcut")
            return hcut;
        return gqf;
    }
    // Plain pointers to the current spies, which stay owned by the members. They are valid only
    // between init() and the next init() or cleanupTestCase().
    QList<QSignalSpy *> spies() const
    {
        return {&*channelSends, &*delaySends, &*lcutSends, &*hcutSends, &*gqfSends};
    }
    // Joined view by view, not in order of time. That is enough here, where a row expects one send
    // at most, and it also catches a send from a view that was not edited.
    QList<Send> allSends() const
    {
        QList<Send> out;
        for (QSignalSpy *spy : spies())
            out += sends(*spy);
        return out;
    }

    // Owns all the widgets below through Qt's parent relation, so the plain pointers must not be
    // deleted or used once it is gone.
    std::unique_ptr<QWidget> host;
    CTouchViewPEQ *curve = nullptr;
    View_Channel *channel = nullptr;
    DelayView *delay = nullptr;
    View_LCut *lcut = nullptr;
    View_HCut *hcut = nullptr;
    View_GQF *gqf = nullptr;
    QPushButton *elsewhere = nullptr;
    // Created anew for each row, so their recorded sends start out empty.
    std::unique_ptr<QSignalSpy> channelSends, delaySends, lcutSends, hcutSends, gqfSends;
};

void TestTypedFields::initTestCase()
{
    resetModel();
    host = std::make_unique<QWidget>();
    curve = new CTouchViewPEQ(host.get());
    // The views need a curve to be constructed with, but it has no place in this layout and would
    // otherwise lie over the channel strips in the top left corner.
    curve->hide();
    channel = new View_Channel(curve, host.get());
    channel->setGeometry(0, 0, 1250, 260);
    delay = new DelayView(host.get());
    delay->setGeometry(0, 270, 340, 495);
    delay->setDelayType(DelayView::ParameterDelay);
    lcut = new View_LCut(curve, host.get());
    lcut->setGeometry(350, 270, 363, 248);
    hcut = new View_HCut(curve, host.get());
    hcut->setGeometry(720, 270, 278, 200);
    gqf = new View_GQF(curve, host.get());
    gqf->setGeometry(0, 780, 1250, 340);
    // Where the user clicks to leave a field.
    elsewhere = new QPushButton(QStringLiteral("elsewhere"), host.get());
    elsewhere->setGeometry(1010, 300, 100, 30);
    host->resize(1260, 1130);
    host->show();
    host->activateWindow();
    // A widget can have the focus only in an active window, and half of the rows depend on a field
    // losing it.
    QVERIFY(QTest::qWaitForWindowActive(host.get()));
}

// The order matters: the model first, then the views refreshed from it, then the focus, and the
// spies last, so that nothing done while preparing counts as a send.
void TestTypedFields::init()
{
    resetModel();
    for (ChannelRecord &rec : AllData::ChOUT) {
        // Zero on every channel, CH3 being set further down, because expectedSend() puts zeros for
        // the others.
        rec.Delay = 0;
        rec.LCutFreq = StartLCut;
        rec.LCutType = CutType;
        rec.LCutSlope = CutSlope;
        rec.HCutFreq = StartHCut;
        rec.HCutType = CutType;
        rec.HCutSlope = CutSlope;
        rec.Gain[Band] = StartGain;
        rec.QValue[Band] = StartQ;
        rec.Freq[Band] = StartBandFreq;
        rec.Staus[Band] = 0;
    }
    AllData::ChOUT[1].Vol = StartVol;
    AllData::ChOUT[2].Delay = StartDelay;
    AllData::MainVol = StartMainVol;
    AllData::CurrentCH = 0;
    // With a link on, an edit would also reach partner channels, so the rows start with all links
    // off.
    AllData::PairLink[0] = AllData::PairLink[1] = AllData::PairLink[2] = AllData::PairLink[3] = 0;
    AllData::AllLink = 0;

    channel->updataChannel();
    // The window is shared, so a row in cm or inch leaves its unit behind. Setting it back gives
    // each row the same start.
    delay->setUnit(DelayMath::Ms);
    lcut->refreshFromData();
    hcut->refreshFromData();
    gqf->updataBands();
    // Puts the focus outside every field, so that giving it to the field under test is a real
    // change.
    elsewhere->setFocus();
    QTRY_VERIFY(elsewhere->hasFocus());

    channelSends = std::make_unique<QSignalSpy>(channel, &View_Channel::CommunicationWrite);
    delaySends = std::make_unique<QSignalSpy>(delay, &DelayView::CommunicationWrite);
    lcutSends = std::make_unique<QSignalSpy>(lcut, &CutFilterView::CommunicationWrite);
    hcutSends = std::make_unique<QSignalSpy>(hcut, &CutFilterView::CommunicationWrite);
    gqfSends = std::make_unique<QSignalSpy>(gqf, &View_GQF::CommunicationWrite);
}

void TestTypedFields::cleanupTestCase()
{
    // The spies go before the views whose signals they record. Resetting host then deletes the
    // views.
    channelSends.reset();
    delaySends.reset();
    lcutSends.reset();
    hcutSends.reset();
    gqfSends.reset();
    host.reset();
}

void TestTypedFields::endingAnEdit_data()
{
    // The values streamed into a row must follow these columns in order and type.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enter"); // Enter, or leaving the field for another widget
    QTest::addColumn<int>("stored"); // -1: not taken, nothing stored or sent
    QTest::addColumn<QString>("shown");

    struct Row
    {
        const char *field;
        const char *text;
        int stored;
        const char *shown;
    };
    // clang-format off
    const Row rows[] = {
        // Whole numbers 0..80; nothing is clamped.
        {"CH2 volume", "33", 33, "33"},
        {"CH2 volume", "07", 7, "7"},
        {"CH2 volume", "0", 0, "0"},
        {"CH2 volume", "80", 80, "80"},
        {"CH2 volume", "81", -1, "41"},
        {"CH2 volume", "90", -1, "41"},
        {"CH2 volume", "100", -1, "41"},
        {"CH2 volume", "-1", -1, "41"},
        {"CH2 volume", "", -1, "41"},
        {"CH2 volume", "-", -1, "41"},
        {"CH2 volume", "4,5", -1, "41"},
        {"CH2 volume", "4.5", -1, "41"},
        {"master volume", "12", 12, "12"},
        {"master volume", "0", 0, "0"},
        {"master volume", "80", 80, "80"},
        {"master volume", "81", -1, "30"},
        {"master volume", "99", -1, "30"},
        {"master volume", "-1", -1, "30"},
        {"master volume", "", -1, "30"},
        {"master volume", "1,5", -1, "30"},
        // Any number within +-99999 is taken; at or above the unit's top it is the largest delay,
        // below 0 none.
        {"CH3 delay ms", "10", 480, "10.008"},
        {"CH3 delay ms", "0", 0, "0.000"},
        {"CH3 delay ms", "20", 960, "20.000"},
        {"CH3 delay ms", "20.001", 960, "20.000"},
        {"CH3 delay ms", "-0.5", 0, "0.000"},
        {"CH3 delay ms", "", -1, "5.004"},
        {"CH3 delay ms", "-", -1, "5.004"},
        {"CH3 delay ms", ".", -1, "5.004"},
        {"CH3 delay ms", "1,5", -1, "5.004"},
        {"CH3 delay ms", "1,500", -1, "5.004"},
        {"CH3 delay cm", "340", 480, "340.272"},
        {"CH3 delay cm", "680", 960, "680.000"},
        {"CH3 delay cm", "", -1, "170.136"},
        {"CH3 delay cm", "170,5", -1, "170.136"},
        {"CH3 delay inch", "134", 480, "134.107"},
        {"CH3 delay inch", "268", 960, "268.000"},
        {"CH3 delay inch", "-", -1, "67.053"},
        {"CH3 delay inch", "67,5", -1, "67.053"},
        // Whole hertz 0..20000, on the grid; below 20 Hz is 20 Hz.
        {"high-pass frequency", "1000", 471, "998Hz"},
        {"high-pass frequency", "0", 0, "20Hz"},
        {"high-pass frequency", "19", 0, "20Hz"},
        {"high-pass frequency", "20000", 2855, "20000Hz"},
        {"high-pass frequency", "20001", -1, "100Hz"},
        {"high-pass frequency", "25000", -1, "100Hz"},
        {"high-pass frequency", "99999", -1, "100Hz"},
        {"high-pass frequency", "200000", -1, "100Hz"},
        {"high-pass frequency", "-1", -1, "100Hz"},
        {"high-pass frequency", "", -1, "100Hz"},
        {"high-pass frequency", "-", -1, "100Hz"},
        {"high-pass frequency", "1,5", -1, "100Hz"},
        {"high-pass frequency", "1000H", -1, "100Hz"},
        {"low-pass frequency", "1000Hz", 471, "998Hz"},
        {"low-pass frequency", "20001", -1, "4000Hz"},
        {"low-pass frequency", "1.500", -1, "4000Hz"},
        // The band's fields take any number within +-99999 with one decimal and clamp it.
        {"band 5 gain", "-3", 90, "-3"},
        {"band 5 gain", "-12", 0, "-12"},
        {"band 5 gain", "12", 240, "12"},
        {"band 5 gain", "12.1", 240, "12"},
        {"band 5 gain", "-12.1", 0, "-12"},
        {"band 5 gain", "", -1, "1"},
        {"band 5 gain", "-", -1, "1"},
        {"band 5 gain", ".", -1, "1"},
        {"band 5 gain", "1,5", -1, "1"},
        {"band 5 Q", "4.5", 45, "4.5"},
        {"band 5 Q", "0.3", 3, "0.3"},
        {"band 5 Q", "15", 150, "15"},
        {"band 5 Q", "0.2", 3, "0.3"},
        {"band 5 Q", "15.1", 150, "15"},
        {"band 5 Q", "", -1, "2"},
        {"band 5 Q", "0,5", -1, "2"},
        {"band 5 frequency", "1000", 471, "998"},
        {"band 5 frequency", "20", 0, "20"},
        {"band 5 frequency", "20000", 2855, "20000"},
        {"band 5 frequency", "20001", 2855, "20000"},
        {"band 5 frequency", "19", 0, "20"},
        {"band 5 frequency", "", -1, "300"},
        {"band 5 frequency", "-", -1, "300"},
        {"band 5 frequency", "1,000", -1, "300"},
    };
    // clang-format on
    for (const Row &row : rows) {
        // Each entry becomes two rows, one per way of ending the edit, because both must have the
        // same outcome.
        for (const bool enter : {true, false}) {
            QTest::addRow("%s \"%s\" %s", row.field, row.text, enter ? "Enter" : "focus out")
                << QString::fromLatin1(row.field) << QString::fromLatin1(row.text) << enter
                << row.stored << QString::fromLatin1(row.shown);
        }
    }
}

// Types over the whole field, ends the edit one way, then compares text, sends and model together.
// A field that shows the right number but sent or stored another one fails as well.
void TestTypedFields::endingAnEdit()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, enter);
    QFETCH(int, stored);
    QFETCH(QString, shown);

    const Field f = Fields.value(field);
    // A name missing from Fields gives an entry with null pointers, and the row stops here instead
    // of using them.
    QVERIFY(f.view);
    if (f.unit >= 0)
        delay->setUnit(f.unit);
    auto *edit = namedChild<QLineEdit>(view(f.view), QLatin1String(f.object));
    // Read after the unit was set, since that rewrites the text: the same 240 steps are "5.004" in
    // ms and "67.053" in inch.
    const QString before = edit->text();

    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    // Typing an empty text would press no key and leave the old one standing, so the selection is
    // deleted instead.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
    // Typing alone sends nothing, not even when the digits so far already make a valid value.
    QCOMPARE(allSends(), QList<Send>());

    if (enter)
        QTest::keyClick(edit, Qt::Key_Return);
    else
        elsewhere->setFocus();

    // A refused text expects an empty list, which rules out sending the old value again.
    const QList<Send> expected =
        stored < 0 ? QList<Send>() : QList<Send>{expectedSend(field, stored)};
    QCOMPARE(edit->text(), shown);
    QCOMPARE(allSends(), expected);
    QCOMPARE(modelValue(field), stored < 0 ? startValue(field) : stored);
    // Ties the table to the field itself: the text shown after a refusal must be the one read at
    // the start, not merely the one written in the row.
    if (stored < 0)
        QCOMPARE(edit->text(), before);
    if (enter && stored < 0) {
        // Enter leaves the user in the field, the value it had ready to be typed over.
        QVERIFY(edit->hasFocus());
        QCOMPARE(edit->selectedText(), before);
    }

    // Whatever Enter left, leaving the field afterwards changes nothing more.
    elsewhere->setFocus();
    // Leaving could end the edit a second time, so the sends are compared once more: after a taken
    // value there must still be exactly one.
    QTRY_VERIFY(!edit->hasFocus());
    QCOMPARE(edit->text(), shown);
    QCOMPARE(allSends(), expected);
}

QTEST_MAIN(TestTypedFields)
#include "tst_typedfields.moc"
