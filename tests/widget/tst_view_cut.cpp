// The two cut filter panels: what each edit stores, copies to linked channels, tells the response
// curve and sends, and what it must not do.

#include "communicationthread.h"
#include "ctouchviewpeq.h"
#include "curvemath.h"
#include "itemdelegate.h"
#include "simlink.h"
#include "view_hcut.h"
#include "view_lcut.h"
#include "wheelinput.h"
#include "widgetlookup.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <memory>

using CurveMath::HighCutKey;
using CurveMath::LowCutKey;

namespace {

// The values every channel starts a test with: high cut 4000 Hz ButterWorth -18,
// low cut 100 Hz Bessel -12.
constexpr int HFreq = 1255;
// Types count from 1, so a type is one more than its row in comboBox_Type. Slopes count from 0 and
// equal their row in comboBox_slope.
constexpr int HType = 1;
constexpr int HSlope = 2;
constexpr int LFreq = 80;
constexpr int LType = 2;
constexpr int LSlope = 1;

// The three stored values of one cut on one channel. Comparing them together shows at once when an
// edit of one value also disturbs another. There is only operator==, so inequality is written as
// !(a == b).
struct Fields
{
    int freq;
    int type;
    int slope;
    bool operator==(const Fields &o) const
    {
        return freq == o.freq && type == o.type && slope == o.slope;
    }
};

// QCOMPARE finds this overload through the namespace of Fields, so it has to stay beside the
// struct. QTest frees the returned text with delete[], which is why it is allocated with qstrdup.
char *toString(const Fields &f)
{
    return qstrdup(QByteArray("freq " + QByteArray::number(f.freq) + " type " +
                              QByteArray::number(f.type) + " slope " +
                              QByteArray::number(f.slope)));
}

} // namespace

// Drives one curve and both cut panels together over the global AllData model. Most tests follow
// one path: select() makes a channel current, edit() performs one user action, and the checks then
// read the model through fields(), the widgets through child() and the outgoing frames through a
// QSignalSpy. Many tests run for either panel through the flag "high", and the panel not being
// edited is checked too. Tests that skip select() work on channel 0, which init() leaves current.
class TestViewCut : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs init() and cleanup() around each data row, so no row sees the widgets or cut
    // values of the one before.
    void init();
    void cleanup();

    void edits_data();
    void edits();
    void curveHearsTypeSlopeAndFrequency_data();
    void curveHearsTypeSlopeAndFrequency();
    void dragOfTheCutHandleOnTheCurve_data();
    void dragOfTheCutHandleOnTheCurve();
    void eachPanelTakesOnlyItsOwnHandle();
    void links_data();
    void links();
    void typedFrequency_data();
    void typedFrequency();
    void onlyARealEditActs();
    void numbersReadTheSameInEveryLocale_data();
    void numbersReadTheSameInEveryLocale();
    void editingTheShownTextKeepsItsUnit();
    void leavingARefusedTextShowsTheStoredValue_data();
    void leavingARefusedTextShowsTheStoredValue();
    void onlyTheVerticalPartOfAWheelSteps_data();
    void onlyTheVerticalPartOfAWheelSteps();
    void refreshTranslateAndSelectionSendNothing();
    void translateUIKeepsTheTypeRow();
    void formAndLook();
    void againstTheAmplifier_data();
    void againstTheAmplifier();

private:
    // The cast gives both branches a common pointer type; View_HCut and View_LCut pointers would
    // not convert to each other in the conditional.
    CutFilterView *view(bool high) const
    {
        return high ? static_cast<CutFilterView *>(hcut.get()) : lcut.get();
    }
    // Both panels use the same object names for their widgets, so the lookup has to start from one
    // panel.
    template <typename T> T *child(bool high, const char *name) const
    {
        return namedChild<T>(view(high), QLatin1String(name));
    }
    // Reads the model and not the widgets, so a test can tell a stored value from one that is
    // merely shown.
    static Fields fields(bool high, int ch)
    {
        const ChannelRecord &r = AllData::ChOUT[ch];
        return high ? Fields{r.HCutFreq, r.HCutType, r.HCutSlope}
                    : Fields{r.LCutFreq, r.LCutType, r.LCutSlope};
    }
    // Writes the model directly and tells nobody. A panel that should show the new values needs
    // refreshFromData() afterwards, and the curve needs setParam().
    static void setFields(bool high, int ch, Fields f)
    {
        ChannelRecord &r = AllData::ChOUT[ch];
        (high ? r.HCutFreq : r.LCutFreq) = f.freq;
        (high ? r.HCutType : r.LCutType) = quint8(f.type);
        (high ? r.HCutSlope : r.LCutSlope) = quint8(f.slope);
    }
    static Fields start(bool high)
    {
        return high ? Fields{HFreq, HType, HSlope} : Fields{LFreq, LType, LSlope};
    }
    // Makes ch the current channel as the channel strips do: model, curve, panels.
    void select(int ch)
    {
        // The current channel has to be set first, because refreshFromData() takes no argument and
        // shows whichever channel is current.
        AllData::CurrentCH = ch;
        curve->setParam(AllData::ChOUT[ch], AllData::ChOUT[ch].EqCount);
        hcut->refreshFromData();
        lcut->refreshFromData();
    }
    // Replaces the whole text of the frequency field but does not confirm it, so a test can choose
    // between Return and a change of focus. An empty text only selects the old one and deletes
    // nothing.
    void type(bool high, const QString &text)
    {
        auto *edit = child<QLineEdit>(high, "lineEdit_Freq");
        // With everything selected, the first accepted key replaces the shown value, for example
        // "4000Hz", instead of being inserted into it.
        edit->selectAll();
        // keyClicks knows only ASCII; other characters go in as the text of a key event.
        for (const QChar c : text) {
            if (c.unicode() < 128)
                QTest::keyClick(edit, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), {});
        }
    }
    // One edit of the kind named in the tables.
    void edit(bool high, const QString &how, const QVariant &value)
    {
        // The meaning of value depends on the kind: a row for "type" and "slope", a frequency
        // index for "slider" and "drag", and the text itself for "typed". Row 2 of the type box
        // thus stands for stored type 3. Setting a box or slider to the value it already has
        // raises no change signal, so a test must pass a different one.
        if (how == QLatin1String("type"))
            child<QComboBox>(high, "comboBox_Type")->setCurrentIndex(value.toInt());
        else if (how == QLatin1String("slope"))
            child<QComboBox>(high, "comboBox_slope")->setCurrentIndex(value.toInt());
        else if (how == QLatin1String("slider"))
            child<QSlider>(high, "horizontalSlider_Freq")->setValue(value.toInt());
        else if (how == QLatin1String("drag"))
            emit curve->sigDataChange(high ? HighCutKey : LowCutKey, value.toInt(), 0, 0);
        else if (how == QLatin1String("typed")) {
            // Return is what confirms the text here; tests about leaving the field call type() on
            // its own.
            type(high, value.toString());
            QTest::keyClick(child<QLineEdit>(high, "lineEdit_Freq"), Qt::Key_Return);
        } else
            qFatal("unknown edit");
    }

    // The panels are built with a raw pointer to the curve. Declared first, the curve is also
    // destroyed last if the members go with the test object.
    std::unique_ptr<CTouchViewPEQ> curve;
    std::unique_ptr<View_HCut> hcut;
    std::unique_ptr<View_LCut> lcut;
};

void TestViewCut::init()
{
    AllData::LoadDefaults();
    // All channels get the same known values in both cuts, so a change on a wrong channel or in
    // the wrong cut stands out against start().
    for (int ch = 0; ch < AllData::ChannelCount; ++ch) {
        setFields(true, ch, start(true));
        setFields(false, ch, start(false));
    }
    // Set before the panels are built, so that they and the curve begin on the same channel.
    AllData::CurrentCH = 0;
    curve = std::make_unique<CTouchViewPEQ>();
    curve->setParam(AllData::ChOUT[0], AllData::ChOUT[0].EqCount);
    hcut = std::make_unique<View_HCut>(curve.get());
    lcut = std::make_unique<View_LCut>(curve.get());
}

void TestViewCut::cleanup()
{
    // The panels go before the curve they were given a pointer to.
    hcut.reset();
    lcut.reset();
    curve.reset();
    // The default locale belongs to the whole process; without this reset, the locale tests would
    // affect the tests after them.
    QLocale::setDefault(QLocale::c());
}

void TestViewCut::edits_data()
{
    // "stored" holds all three values and not only the edited one, so each row also states what
    // has to stay as it was. "ch" counts from 0, while the row names count from CH1.
    QTest::addColumn<bool>("high");
    QTest::addColumn<int>("ch");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<Fields>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("frame");

    // frame: F0 75 8F, length 07, channel, item (03 high cut, 02 low cut), FreqIndex high and low
    // byte, type, slope, sum of the payload.
    QTest::newRow("HCut CH3 type Linkwitz")
        << true << 2 << "type" << QVariant(2) << Fields{HFreq, 3, HSlope} << "4000Hz"
        << QByteArray("f0758f07020304e70302f5");
    // Row 0 is stored as slope 0, the filter switched off, while frequency and type are kept. The
    // sum leaves out the length byte: 07 + 03 + 04 + e7 + 01 + 00 = f6, where 04e7 is index 1255.
    QTest::newRow("HCut CH8 slope off")
        << true << 7 << "slope" << QVariant(0) << Fields{HFreq, HType, 0} << "4000Hz"
        << QByteArray("f0758f07070304e70100f6");
    // Frequencies are stored as steps of a grid. 1000 lies between step 471, shown as 998Hz, and
    // step 472, shown as 1001Hz, and the lower step is expected. 471 is 01d7 in the frame.
    QTest::newRow("HCut CH1 typed 1000")
        << true << 0 << "typed" << QVariant("1000") << Fields{471, HType, HSlope} << "998Hz"
        << QByteArray("f0758f07000301d70102de");
    // The unit makes no difference: the stored values and the frame equal those of the bare
    // number.
    QTest::newRow("HCut CH1 typed 1000Hz")
        << true << 0 << "typed" << QVariant("1000Hz") << Fields{471, HType, HSlope} << "998Hz"
        << QByteArray("f0758f07000301d70102de");
    // A number below the grid is taken and raised to its lowest step, index 0 or 20Hz, not
    // refused.
    QTest::newRow("HCut CH2 typed 19")
        << true << 1 << "typed" << QVariant("19") << Fields{0, HType, HSlope} << "20Hz"
        << QByteArray("f0758f0701030000010207");
    // The top of the range is still accepted: 20000 is index 2855, sent as 0b27.
    QTest::newRow("HCut CH4 typed 20000")
        << true << 3 << "typed" << QVariant("20000") << Fields{2855, HType, HSlope} << "20000Hz"
        << QByteArray("f0758f0703030b2701023b");
    QTest::newRow("HCut CH5 slider top")
        << true << 4 << "slider" << QVariant(2855) << Fields{2855, HType, HSlope} << "20000Hz"
        << QByteArray("f0758f0704030b2701023c");
    // One step above the index that a typed 1000 yields; the slider reaches each step directly.
    QTest::newRow("HCut CH6 slider 472")
        << true << 5 << "slider" << QVariant(472) << Fields{472, HType, HSlope} << "1001Hz"
        << QByteArray("f0758f07050301d80102e4");
    // The curve reports an index, not hertz: 300 is stored unchanged and shown as 490Hz.
    QTest::newRow("HCut CH2 drag")
        << true << 1 << "drag" << QVariant(300) << Fields{300, HType, HSlope} << "490Hz"
        << QByteArray("f0758f070103012c010234");

    // Row 0 is stored as type 1, so the type byte is 01 and not 00.
    QTest::newRow("LCut CH4 type ButterWorth")
        << false << 3 << "type" << QVariant(0) << Fields{LFreq, 1, LSlope} << "100Hz"
        << QByteArray("f0758f0703020050010157");
    QTest::newRow("LCut CH6 slope -36")
        << false << 5 << "slope" << QVariant(4) << Fields{LFreq, LType, 4} << "100Hz"
        << QByteArray("f0758f070502005002045d");
    // In this low part of the grid the index is the frequency less 20: 80Hz gives 60, or 3c, just
    // as the starting 100Hz is index 80.
    QTest::newRow("LCut CH7 typed 80Hz")
        << false << 6 << "typed" << QVariant("80Hz") << Fields{60, LType, LSlope} << "80Hz"
        << QByteArray("f0758f070602003c020147");
    // The low cut may go to the very top, although the high cut of the same channel stands at
    // 4000Hz. Neither cut limits the other.
    QTest::newRow("LCut CH8 typed 20000Hz")
        << false << 7 << "typed" << QVariant("20000Hz") << Fields{2855, LType, LSlope} << "20000Hz"
        << QByteArray("f0758f0707020b2702013e");
    QTest::newRow("LCut CH1 slider bottom")
        << false << 0 << "slider" << QVariant(0) << Fields{0, LType, LSlope} << "20Hz"
        << QByteArray("f0758f0700020000020105");
    QTest::newRow("LCut CH2 drag")
        << false << 1 << "drag" << QVariant(130) << Fields{130, LType, LSlope} << "150Hz"
        << QByteArray("f0758f0701020082020188");
}

// Runs one edit and follows it through the model, the frame and the widgets. The other panel is
// watched as well, since both hang on the same model and curve.
void TestViewCut::edits()
{
    QFETCH(bool, high);
    QFETCH(int, ch);
    QFETCH(QString, how);
    QFETCH(QVariant, value);
    QFETCH(Fields, stored);
    QFETCH(QString, shown);
    QFETCH(QByteArray, frame);

    select(ch);
    QSignalSpy sent(view(high), &CutFilterView::CommunicationWrite);
    QSignalSpy other(view(!high), &CutFilterView::CommunicationWrite);
    edit(high, how, value);

    QCOMPARE(fields(high, ch), stored);
    // The opposite cut of the same channel must keep all its values.
    QCOMPARE(fields(!high, ch), start(!high));
    // Exactly one frame per edit: a typed value also moves the slider, and that must not count as
    // a second edit.
    QCOMPARE(sent.count(), 1);
    QCOMPARE(other.count(), 0);
    // The second signal argument is the complete frame. The first, checked next, is the three
    // header bytes followed by the item byte.
    QCOMPARE(sent.at(0).at(1).toByteArray().toHex(), frame);
    QCOMPARE(sent.at(0).at(0).toByteArray().toHex(), QByteArray(high ? "f0758f03" : "f0758f02"));
    QCOMPARE(child<QLineEdit>(high, "lineEdit_Freq")->text(), shown);
    // The widgets that were not touched have to follow too, for instance the slider after a typed
    // frequency.
    QCOMPARE(child<QSlider>(high, "horizontalSlider_Freq")->value(), stored.freq);
    QCOMPARE(child<QComboBox>(high, "comboBox_Type")->currentIndex(), stored.type - 1);
    QCOMPARE(child<QComboBox>(high, "comboBox_slope")->currentIndex(), stored.slope);
}

void TestViewCut::curveHearsTypeSlopeAndFrequency_data()
{
    QTest::addColumn<bool>("high");
    QTest::newRow("HCut") << true;
    QTest::newRow("LCut") << false;
}

// Compares the curve's own channel record with the model after each edit, to show that the panel
// passes the edit on to the curve.
void TestViewCut::curveHearsTypeSlopeAndFrequency()
{
    QFETCH(bool, high);
    select(2);
    // A lambda, so that each call reads the curve's record afresh instead of keeping the values
    // from before the edit.
    const auto copy = [&] {
        const ChannelRecord &r = curve->channelCopy();
        return high ? Fields{r.HCutFreq, r.HCutType, r.HCutSlope}
                    : Fields{r.LCutFreq, r.LCutType, r.LCutSlope};
    };
    const auto sections = [&] {
        return high ? curve->curveState().highCut.q : curve->curveState().lowCut.q;
    };

    // Row 2 differs from both starting rows, 0 for the high cut and 1 for the low cut, so it is a
    // real change in either run.
    edit(high, "type", 2);
    QCOMPARE(copy(), fields(high, 2));
    edit(high, "slope", 4);
    QCOMPARE(copy(), fields(high, 2));
    // At row 4, the steepest slope, the fourth Q value has to be filled in, so the new slope has
    // reached the drawn filter and not just the record.
    QVERIFY(sections()[3] != 0.0);
    edit(high, "slope", 0); // off: the curve draws no such filter
    QCOMPARE(copy(), fields(high, 2));
    QCOMPARE(sections(), CurveMath::SectionQs{});

    edit(high, "slider", 900);
    QCOMPARE(copy().freq, 900);
    // Moving the panel's slider also selects the matching handle on the curve.
    QCOMPARE(curve->selectedKey(), high ? HighCutKey : LowCutKey);
    edit(high, "typed", "5000Hz");
    QCOMPARE(copy().freq, AllData::FreqToIndex(5000));
}

void TestViewCut::dragOfTheCutHandleOnTheCurve_data()
{
    // Only the flag for the panel is needed, so the rows are shared.
    curveHearsTypeSlopeAndFrequency_data();
}

// Unlike the "drag" edit, which emits the curve's signal directly, this one moves the handle with
// real mouse events and so also covers the way from pixels to the reported index.
void TestViewCut::dragOfTheCutHandleOnTheCurve()
{
    QFETCH(bool, high);
    const int key = high ? HighCutKey : LowCutKey;
    select(4);
    // The handle positions depend on the widget's geometry, so the size is fixed before they are
    // read.
    curve->resize(1045, 395);
    curve->show();
    QVERIFY(QTest::qWaitForWindowExposed(curve.get()));
    QSignalSpy sent(view(high), &CutFilterView::CommunicationWrite);
    QSignalSpy other(view(!high), &CutFilterView::CommunicationWrite);

    const QPoint from = curve->handlePositions().value(key).toPoint();
    QTest::mousePress(curve.get(), Qt::LeftButton, {}, from);
    QCOMPARE(curve->selectedKey(), key);
    // The high cut is dragged left and the low cut right, so each moves inwards from its end of
    // the curve and has room to change.
    QTest::mouseMove(curve.get(), from + QPoint(high ? -150 : 150, 0));
    QTest::mouseRelease(curve.get(), Qt::LeftButton, {}, from + QPoint(high ? -150 : 150, 0));

    // The test does not calculate which index 150 pixels amount to. It takes what the curve holds
    // and requires the model, frame, slider and text to agree with it.
    const int reported = high ? curve->channelCopy().HCutFreq : curve->channelCopy().LCutFreq;
    QVERIFY(reported != start(high).freq);
    QCOMPARE(fields(high, 4), (Fields{reported, start(high).type, start(high).slope}));
    // One drag may report several positions on its way, so only the last frame has to match the
    // final value.
    QVERIFY(sent.count() >= 1);
    QCOMPARE(other.count(), 0);
    const QByteArray frame = sent.last().at(1).toByteArray();
    QCOMPARE(int(quint8(frame.at(4))), 4);
    // The index travels high byte first: 04 and e7 give 4 * 256 + 231 = 1255.
    QCOMPARE(quint8(frame.at(6)) * 256 + quint8(frame.at(7)), reported);
    QCOMPARE(child<QSlider>(high, "horizontalSlider_Freq")->value(), reported);
    QCOMPARE(child<QLineEdit>(high, "lineEdit_Freq")->text(),
             QString::number(AllData::IndexToFreq(reported)) + "Hz");
}

void TestViewCut::eachPanelTakesOnlyItsOwnHandle()
{
    QSignalSpy hsent(hcut.get(), &CutFilterView::CommunicationWrite);
    QSignalSpy lsent(lcut.get(), &CutFilterView::CommunicationWrite);
    // Both panels listen to the same curve signal, which also reports the equalizer bands. Keys
    // other than a panel's own must leave it idle.
    for (int band : {0, 5, 30})
        emit curve->sigDataChange(band, 700, 50, 130);
    QCOMPARE(hsent.count() + lsent.count(), 0);

    // The two emits use different indexes, so a value that landed in the wrong cut would show.
    emit curve->sigDataChange(LowCutKey, 500, 0, 0);
    QCOMPARE(lsent.count(), 1);
    QCOMPARE(hsent.count(), 0);
    QCOMPARE(fields(true, 0), start(true));
    QCOMPARE(fields(false, 0).freq, 500);

    emit curve->sigDataChange(HighCutKey, 2000, 0, 0);
    QCOMPARE(hsent.count(), 1);
    QCOMPARE(lsent.count(), 1);
    QCOMPARE(fields(true, 0).freq, 2000);
    QCOMPARE(fields(false, 0).freq, 500);
}

void TestViewCut::links_data()
{
    QTest::addColumn<bool>("high");
    QTest::addColumn<int>("ch");
    // Entry p of pairLinks covers the channels 2p and 2p + 1, so entry 2 is CH5/CH6. 0 means
    // unlinked; 1 and 2 tell which of the two the link was made from, and both copy in either
    // direction. "changed" counts channels from 0 and includes the edited one.
    QTest::addColumn<QList<int>>("pairLinks");
    QTest::addColumn<int>("allLink");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QList<int>>("changed");

    const QList<int> none{0, 0, 0, 0};
    QTest::newRow("whole car, CH2: CH1..CH4")
        << true << 1 << none << 1 << "type" << QVariant(1) << QList<int>{0, 1, 2, 3};
    // The whole-car link does not reach out from CH6; CH5 follows only because of the pair link.
    QTest::newRow("whole car, CH6 paired with CH5")
        << true << 5 << QList<int>{0, 0, 1, 0} << 2 << "slope" << QVariant(0) << QList<int>{4, 5};
    // The same channel without its pair link stays alone, although the whole-car link is on.
    QTest::newRow("whole car, CH6 unpaired")
        << false << 5 << none << 1 << "slider" << QVariant(1500) << QList<int>{5};
    // The next two rows differ in the side the link was made from. Editing CH4 reaches CH3 in both
    // cases.
    QTest::newRow("CH3/CH4 linked from CH4, slope on CH4")
        << true << 3 << QList<int>{0, 2, 0, 0} << 0 << "slope" << QVariant(4) << QList<int>{2, 3};
    QTest::newRow("CH3/CH4 linked from CH3, slope on CH4")
        << false << 3 << QList<int>{0, 1, 0, 0} << 0 << "slope" << QVariant(4) << QList<int>{2, 3};
    // Both kinds of link cover CH2 here. It still ends up with the one edited value, and a single
    // frame goes out.
    QTest::newRow("CH1/CH2 and whole car, typed on CH1")
        << false << 0 << QList<int>{1, 0, 0, 0} << 1 << "typed" << QVariant("250")
        << QList<int>{0, 1, 2, 3};
    // A drag on the curve is copied like an edit in the panel. The whole-car link does not carry
    // it from CH8 to CH1..CH4.
    QTest::newRow("CH7/CH8, curve drag on CH8")
        << true << 7 << QList<int>{0, 0, 0, 2} << 1 << "drag" << QVariant(2000) << QList<int>{6, 7};
    QTest::newRow("no links, CH3")
        << false << 2 << none << 0 << "type" << QVariant(0) << QList<int>{2};
}

// Edits one channel under the given links, then works out for each other channel what it should
// hold and compares.
void TestViewCut::links()
{
    QFETCH(bool, high);
    QFETCH(int, ch);
    QFETCH(QList<int>, pairLinks);
    QFETCH(int, allLink);
    QFETCH(QString, how);
    QFETCH(QVariant, value);
    QFETCH(QList<int>, changed);

    for (int p = 0; p < 4; ++p)
        AllData::PairLink[p] = pairLinks.at(p);
    AllData::AllLink = allLink;
    // The edited channel differs from the others in all three fields, so a copy of a field that
    // was not edited shows.
    const Fields own{1800, 3, 3};
    // Has to come before select(), so that the panel shows these values and the edit starts from
    // them.
    setFields(high, ch, own);
    select(ch);
    QSignalSpy sent(view(high), &CutFilterView::CommunicationWrite);
    edit(high, how, value);

    const Fields after = fields(high, ch);
    // Guards the loop below: had the edit changed nothing, the expected values would be the
    // starting ones and prove nothing.
    QVERIFY(!(after == own));
    for (int other = 0; other < AllData::ChannelCount; ++other) {
        if (other == ch)
            continue;
        // A linked channel takes over only the edited value. In the first row CH2 goes from {1800,
        // 3, 3} to {1800, 2, 3}, and CH1 must become {1255, 2, 2}, keeping its own frequency and
        // slope.
        Fields expected = start(high);
        if (changed.contains(other)) {
            if (after.freq != own.freq)
                expected.freq = after.freq;
            if (after.type != own.type)
                expected.type = after.type;
            if (after.slope != own.slope)
                expected.slope = after.slope;
        }
        QVERIFY2(fields(high, other) == expected, qPrintable(QString("CH%1").arg(other + 1)));
        QCOMPARE(fields(!high, other), start(!high));
    }
    // Links work in the model only: one frame is sent, for the edited channel, however many
    // channels changed.
    QCOMPARE(sent.count(), 1);
    const QByteArray frame = sent.at(0).at(1).toByteArray();
    QCOMPARE(int(quint8(frame.at(4))), ch);
    QCOMPARE(quint8(frame.at(6)) * 256 + quint8(frame.at(7)), after.freq);
    QCOMPARE(int(quint8(frame.at(8))), after.type);
    QCOMPARE(int(quint8(frame.at(9))), after.slope);
}

void TestViewCut::typedFrequency_data()
{
    QTest::addColumn<bool>("high");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored"); // -1: nothing stored or sent
    QTest::addColumn<QString>("shown");

    // Each text is typed over the shown value and confirmed with Return. Numbers that are taken
    // show the grid's frequency, which need not be the typed one.
    QTest::newRow("bare number") << true << "1000" << 471 << "998Hz";
    QTest::newRow("with unit") << false << "1000Hz" << 471 << "998Hz";
    QTest::newRow("unit in lower case") << true << "1000hz" << 471 << "998Hz";
    QTest::newRow("unit after a blank") << false << "300 Hz" << 205 << "300Hz";
    QTest::newRow("zero") << true << "0" << 0 << "20Hz";
    QTest::newRow("top with unit") << true << "20000Hz" << 2855 << "20000Hz";
    // A text that is not taken gives way to the stored value at once.
    QTest::newRow("above the top") << true << "30000" << -1 << "4000Hz";
    QTest::newRow("letters refused") << false << "abc" << -1 << "100Hz";
    QTest::newRow("minus") << true << "-50" << -1 << "4000Hz";
    QTest::newRow("half a unit") << false << "1000H" << -1 << "100Hz";
    QTest::newRow("unit alone") << true << "Hz" << -1 << "4000Hz";
}

void TestViewCut::typedFrequency()
{
    QFETCH(bool, high);
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(QString, shown);

    select(1);
    QSignalSpy sent(view(high), &CutFilterView::CommunicationWrite);
    edit(high, "typed", typed);

    auto *field = child<QLineEdit>(high, "lineEdit_Freq");
    QCOMPARE(field->text(), shown);
    // A refused text must leave no trace: no frame, and all three stored values as they were.
    if (stored < 0) {
        QCOMPARE(sent.count(), 0);
        QCOMPARE(fields(high, 1), start(high));
    } else {
        QCOMPARE(sent.count(), 1);
        QCOMPARE(fields(high, 1).freq, stored);
        QCOMPARE(child<QSlider>(high, "horizontalSlider_Freq")->value(), stored);
        QVERIFY(field->hasAcceptableInput()); // the shown text can be confirmed again as it is
    }
}

// Covers the ways an edit of the frequency field can end, and that each typed value is sent once.
// The count of sent frames runs on through the steps, so their order matters.
void TestViewCut::onlyARealEditActs()
{
    hcut->show();
    // Focus changes reach the widgets only in an active window, and the steps below depend on
    // them.
    QVERIFY(QTest::qWaitForWindowActive(hcut.get()));
    auto *field = child<QLineEdit>(true, "lineEdit_Freq");
    auto *typeBox = child<QComboBox>(true, "comboBox_Type");
    QSignalSpy sent(hcut.get(), &CutFilterView::CommunicationWrite);

    // Return and leaving the field without typing change nothing.
    field->setFocus();
    // A focus change may need the event loop, so it is waited for and not assumed.
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Return);
    typeBox->setFocus();
    QTRY_VERIFY(!field->hasFocus());
    QCOMPARE(sent.count(), 0);

    // Leaving with a half-typed unit stores nothing and shows the stored value again.
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    // Typed without Return, so that losing the focus is the only thing that ends the edit.
    type(true, "1000H");
    typeBox->setFocus();
    QTRY_VERIFY(!field->hasFocus());
    QCOMPARE(sent.count(), 0);
    QCOMPARE(field->text(), QString("4000Hz"));

    // A typed value counts once, however the edit ends: Return, then the focus going away.
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    type(true, "2000");
    QTest::keyClick(field, Qt::Key_Return);
    // An accepted Return gives up the focus by itself. That loss of focus must not send the value
    // a second time.
    QVERIFY(!field->hasFocus());
    typeBox->setFocus();
    QCOMPARE(sent.count(), 1);
    QCOMPARE(fields(true, 0).freq, AllData::FreqToIndex(2000));

    // Leaving the field after typing is an edit as well.
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    type(true, "3000Hz");
    typeBox->setFocus();
    // The total is 2: one frame from the Return above and one from leaving the field here.
    QTRY_COMPARE(sent.count(), 2);
    QCOMPARE(fields(true, 0).freq, AllData::FreqToIndex(3000));
    QCOMPARE(field->text(), QString("3000Hz"));
}

void TestViewCut::numbersReadTheSameInEveryLocale_data()
{
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored"); // -1: nothing stored or sent
    QTest::addColumn<QString>("shown");

    // A German system takes "1.500" for fifteen hundred with a group separator; the field takes
    // no separator, as everywhere, and keeps the stored value.
    QTest::newRow("German group separator")
        << QLocale(QLocale::German, QLocale::Germany) << "1.500" << -1 << "4000Hz";
    // Arabic-Indic digits are numbers only to an Egyptian system.
    QTest::newRow("Arabic-Indic digits")
        << QLocale(QLocale::Arabic, QLocale::Egypt) << QString::fromUtf8("١٥٠٠") << -1 << "4000Hz";
}

void TestViewCut::numbersReadTheSameInEveryLocale()
{
    QFETCH(QLocale, system);
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(QString, shown);

    // Set before the panel is rebuilt, so that anything it takes from the default locale during
    // construction comes from the locale under test.
    QLocale::setDefault(system);
    // The new panel gets the same curve and shows channel 0, which is still current.
    hcut = std::make_unique<View_HCut>(curve.get());
    QSignalSpy sent(hcut.get(), &CutFilterView::CommunicationWrite);
    edit(true, "typed", typed);
    QCOMPARE(child<QLineEdit>(true, "lineEdit_Freq")->text(), shown);
    QCOMPARE(fields(true, 0).freq, stored < 0 ? HFreq : stored);
    QCOMPARE(sent.count(), stored < 0 ? 0 : 1);
}

void TestViewCut::editingTheShownTextKeepsItsUnit()
{
    // The field shows "4000Hz"; replacing only the digits leaves the unit in place.
    auto *field = child<QLineEdit>(true, "lineEdit_Freq");
    // Deleting the four digits leaves just "Hz", which cannot be confirmed but has to be allowed
    // in passing, or the new digits could not be typed before it.
    QSignalSpy sent(hcut.get(), &CutFilterView::CommunicationWrite);
    QTest::keyClick(field, Qt::Key_Home);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, "250");
    QCOMPARE(field->text(), QString("250Hz"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(fields(true, 0).freq, AllData::FreqToIndex(250));
    QCOMPARE(field->text(), QString("250Hz"));
}

void TestViewCut::leavingARefusedTextShowsTheStoredValue_data()
{
    QTest::addColumn<bool>("high");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // once the field is left

    QTest::newRow("above the top, high cut")
        << true << QStringLiteral("25000") << QStringLiteral("4000Hz");
    QTest::newRow("above the top, low cut")
        << false << QStringLiteral("25000") << QStringLiteral("100Hz");
    QTest::newRow("above the top with its unit")
        << true << QStringLiteral("30000Hz") << QStringLiteral("4000Hz");
    // The emptied field is the one case that cannot come from type(), so the test clears it with
    // Backspace.
    QTest::newRow("emptied") << false << QStringLiteral("") << QStringLiteral("100Hz");
    QTest::newRow("half a unit") << true << QStringLiteral("1000H") << QStringLiteral("4000Hz");
    QTest::newRow("unit alone") << false << QStringLiteral("Hz") << QStringLiteral("100Hz");
    // An acceptable text is an edit: the grid's value is what comes back.
    QTest::newRow("accepted") << true << QStringLiteral("1000") << QStringLiteral("998Hz");
}

// A text the field refuses raises no edit; once the user presses Return or leaves the field it
// shows, with its unit, the value the model holds, as the delay fields do.
void TestViewCut::leavingARefusedTextShowsTheStoredValue()
{
    QFETCH(bool, high);
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    CutFilterView *panel = view(high);
    panel->show();
    QVERIFY(QTest::qWaitForWindowActive(panel));
    auto *field = child<QLineEdit>(high, "lineEdit_Freq");
    auto *typeBox = child<QComboBox>(high, "comboBox_Type");
    QSignalSpy sent(panel, &CutFilterView::CommunicationWrite);
    // Just one row has a text that is taken; the checks below expect one frame for it and none for
    // the others.
    const bool accepted = typed == "1000";

    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    if (typed.isEmpty()) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
    } else {
        type(high, typed);
    }
    QTest::keyClick(field, Qt::Key_Return);
    // The stored value has to be back right after Return, before the focus moves on.
    QCOMPARE(field->text(), shown);
    QCOMPARE(sent.count(), accepted ? 1 : 0);
    typeBox->setFocus();
    QTRY_VERIFY(!field->hasFocus());

    QCOMPARE(field->text(), shown);
    // Leaving the field after Return must not send an accepted value again.
    QCOMPARE(sent.count(), accepted ? 1 : 0);
    QCOMPARE(fields(high, 0).freq, accepted ? 471 : start(high).freq);
    // Neither a refused nor an accepted text may reach the other cut of the channel.
    QCOMPARE(fields(!high, 0), start(!high));
    QCOMPARE(child<QSlider>(high, "horizontalSlider_Freq")->value(), fields(high, 0).freq);

    // Coming back and leaving again without typing is no edit.
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    typeBox->setFocus();
    QTRY_VERIFY(!field->hasFocus());
    QCOMPARE(field->text(), shown);
    QCOMPARE(sent.count(), accepted ? 1 : 0);
}

void TestViewCut::onlyTheVerticalPartOfAWheelSteps_data()
{
    QTest::addColumn<bool>("high");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("steps"); // whether a vertical wheel edits it
    for (bool high : {true, false}) {
        const char *panel = high ? "HCut" : "LCut";
        for (const char *target : {"comboBox_Type", "comboBox_slope", "horizontalSlider_Freq"})
            QTest::addRow("%s %s", panel, target) << high << QString::fromLatin1(target) << true;
        // The frequency field has no wheel handling.
        QTest::addRow("%s lineEdit_Freq", panel)
            << high << QStringLiteral("lineEdit_Freq") << false;
    }
}

// A sideways scroll over a cut editor changes nothing and sends nothing, whatever vertical part it
// carries, not even over the horizontal slider; a mostly vertical one still steps.
void TestViewCut::onlyTheVerticalPartOfAWheelSteps()
{
    QFETCH(bool, high);
    QFETCH(QString, target);
    QFETCH(bool, steps);

    QSignalSpy sent(view(high), &CutFilterView::CommunicationWrite);
    // Looked up as a plain QWidget because the target can be a box, the slider or the line edit.
    QWidget *w = namedChild<QWidget>(view(high), target);
    // In all four the horizontal part is the larger one. The last two also carry a vertical part,
    // which must not be picked out as a step.
    for (const QPoint angle :
         {QPoint(120, 0), QPoint(-120, 0), QPoint(120, -40), QPoint(-120, 40)}) {
        deviceWheel(w, angle);
        const QByteArray across =
            "across " + QByteArray::number(angle.x()) + ", " + QByteArray::number(angle.y());
        QVERIFY2(sent.isEmpty(), across.constData());
        QVERIFY2(fields(high, 0) == start(high), across.constData());
    }

    // Mostly vertical, and downwards on purpose: the high cut's type starts on the first row, so a
    // turn upwards would have nowhere to go.
    deviceWheel(w, QPoint(40, -120));
    QCOMPARE(sent.count(), steps ? 1 : 0);
    QCOMPARE(!(fields(high, 0) == start(high)), steps);
    QCOMPARE(fields(!high, 0), start(!high));
}

// Showing another channel or another language is no edit. The setters of the widgets raise change
// signals of their own, and these must not end up as frames or as calls to the curve.
void TestViewCut::refreshTranslateAndSelectionSendNothing()
{
    QSignalSpy hsent(hcut.get(), &CutFilterView::CommunicationWrite);
    QSignalSpy lsent(lcut.get(), &CutFilterView::CommunicationWrite);
    setFields(true, 6, {2000, 3, 4});
    setFields(false, 6, {10, 1, 0});
    // A copy by value, taken while the curve still holds channel 0, to compare with afterwards.
    const ChannelRecord before = curve->channelCopy();

    // select() is not used here because it also hands the channel to the curve, which would hide a
    // panel that does so on its own.
    AllData::CurrentCH = 6;
    hcut->refreshFromData();
    lcut->refreshFromData();
    hcut->translateUI();
    lcut->translateUI();

    QCOMPARE(hsent.count() + lsent.count(), 0);
    // The curve must still hold index 1255 of channel 0, not the 2000 that the panel now shows.
    QCOMPARE(curve->channelCopy().HCutFreq, before.HCutFreq);
    QCOMPARE(curve->channelCopy().LCutSlope, before.LCutSlope);
    QCOMPARE(child<QLineEdit>(true, "lineEdit_Freq")->text(), QString("11450Hz"));
    QCOMPARE(child<QSlider>(true, "horizontalSlider_Freq")->value(), 2000);
    QCOMPARE(child<QComboBox>(true, "comboBox_Type")->currentIndex(), 2);
    QCOMPARE(child<QComboBox>(true, "comboBox_slope")->currentIndex(), 4);
    QCOMPARE(child<QLineEdit>(false, "lineEdit_Freq")->text(), QString("30Hz"));
    QCOMPARE(child<QComboBox>(false, "comboBox_Type")->currentIndex(), 0);
    QCOMPARE(child<QComboBox>(false, "comboBox_slope")->currentIndex(), 0);
}

void TestViewCut::translateUIKeepsTheTypeRow()
{
    // Neither type sits on the first row, so a row lost while the texts are replaced would show.
    setFields(true, 0, {HFreq, 2, HSlope});
    setFields(false, 0, {LFreq, 3, LSlope});
    hcut->refreshFromData();
    lcut->refreshFromData();

    // The English texts apply until the catalogue is removed further down; each change of language
    // needs translateUI() to reach the panels.
    ScopedCatalogue english(QStringLiteral(":/translations/en.qm"));
    QVERIFY(english.isLoaded());
    hcut->translateUI();
    lcut->translateUI();
    QCOMPARE(child<QLabel>(true, "label_Title")->text(), QString("LPF"));
    QCOMPARE(child<QLabel>(false, "label_Title")->text(), QString("HPF"));
    QCOMPARE(child<QLabel>(true, "label_Type")->text(), QString("Type"));
    QCOMPARE(child<QLabel>(false, "label_slope")->text(), QString("Slope"));
    QCOMPARE(child<QLabel>(true, "label_Freq")->text(), QString("Freq"));
    QCOMPARE(child<QComboBox>(true, "comboBox_Type")->currentText(), QString("Bessel"));
    QCOMPARE(child<QComboBox>(false, "comboBox_Type")->currentText(), QString("Linkwitz"));
    // The form's own texts come from the panel's context when it is built.
    View_LCut built(curve.get());
    // Searched directly, because child() knows only the two panels of the fixture. No
    // translateUI() was called on this one.
    QCOMPARE(built.findChild<QLabel *>("label_Title")->text(), QString("HPF"));

    // Without the catalogue the source texts, which are Chinese, have to come back.
    english.remove();
    hcut->translateUI();
    QCOMPARE(child<QLabel>(true, "label_Title")->text(), QString("低通滤波器"));
    QCOMPARE(child<QComboBox>(true, "comboBox_Type")->currentText(), QString("贝塞尔"));
    // Translating replaces the three rows; adding them again would make the list grow.
    QCOMPARE(child<QComboBox>(true, "comboBox_Type")->count(), 3);
    // The stored type stays 2, so the change of texts was not taken for a choice by the user.
    QCOMPARE(fields(true, 0).type, 2);
}

void TestViewCut::formAndLook()
{
    QCOMPARE(hcut->size(), QSize(278, 200));
    QCOMPARE(lcut->size(), QSize(363, 248));
    for (bool high : {true, false}) {
        auto *slope = child<QComboBox>(high, "comboBox_slope");
        QCOMPARE(slope->count(), 5);
        QCOMPARE(slope->itemText(4), QString("-36dB/Oct"));
        // The cast checks the kind of delegate: a box left with its default one yields null and
        // fails.
        QVERIFY(dynamic_cast<ItemDelegate *>(slope->view()->itemDelegate()));
        QVERIFY(dynamic_cast<ItemDelegate *>(
            child<QComboBox>(high, "comboBox_Type")->view()->itemDelegate()));
        QCOMPARE(child<QSlider>(high, "horizontalSlider_Freq")->maximum(), AllData::FreqIndexMax);
        QCOMPARE(child<QLabel>(high, "label_Title")->font().bold(), true);
    }
    // The panel paints its own dark background.
    hcut->refreshFromData();
    const QImage shot = hcut->grab().toImage();
    // A pixel near the left edge of the bottom row, where only the background is expected.
    QCOMPARE(QColor(shot.pixel(2, shot.height() - 1)), QColor(50, 55, 63));
}

void TestViewCut::againstTheAmplifier_data()
{
    curveHearsTypeSlopeAndFrequency_data();
}

// Sends the frames to a simulated amplifier and compares what the device holds with the model, so
// the encoding is checked by a receiver and not only against written-out bytes.
void TestViewCut::againstTheAmplifier()
{
    QFETCH(bool, high);
    SimLink link;
    QVERIFY(link.open(SimLink::Net));
    // From here on, each edit in the panel goes to the worker that writes to the link.
    QVERIFY(connect(view(high), SIGNAL(CommunicationWrite(QByteArray, QByteArray)), link.worker(),
                    SLOT(WriteData(QByteArray, QByteArray))));
    AllData::PairLink[2] = 1; // linked in the model only: the partner's value is not sent
    select(4);

    // Row 2 is type 3, Linkwitz. Waiting for the frame after this edit allows its exact bytes to
    // be checked before the next one.
    edit(high, "type", 2);
    QVERIFY(link.waitFrames(1));
    QCOMPARE(link.frames().at(0).toHex(),
             QByteArray(high ? "f0758f07040304e70302f7" : "f0758f070402005003015a"));
    edit(high, "slope", 3);
    QVERIFY(link.waitFrames(2));
    edit(high, "typed", "12000");
    // Lets the traffic come to rest before the device state is read; earlier, the last edit might
    // not have arrived.
    QVERIFY(link.settle());

    const ampsim::ChannelState &dev = link.sim().state().current.channels[4];
    const Fields expected{AllData::FreqToIndex(12000), 3, 3};
    QCOMPARE(fields(high, 4), expected);
    const Fields device = high ? Fields{dev.highCutFreq, dev.highCutType, dev.highCutSlope}
                               : Fields{dev.lowCutFreq, dev.lowCutType, dev.lowCutSlope};
    // The device must hold the outcome of all three edits together, since each frame carries
    // frequency, type and slope.
    QCOMPARE(device, expected);
    // Only the current channel's frames went out; the linked CH6 lives in the model alone.
    QCOMPARE(link.sim().state().current.channels[5],
             ampsim::DeviceState::factory().current.channels[5]);
    for (const QByteArray &frame : link.frames()) {
        // A cut frame has 11 bytes: three of header, the length byte and the seven bytes it
        // counts. Frames of other sizes are passed over.
        if (frame.size() == 11)
            QCOMPARE(int(quint8(frame.at(4))), 4);
    }
}

// Provides main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestViewCut)
#include "tst_view_cut.moc"
