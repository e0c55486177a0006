// The band editor through its widgets under the offscreen platform: every edit path and the exact
// frame it sends, the curve following, links mirroring in the model, keys and wheel, the EQ mode,
// the channel switch, and one round trip through the real link to the simulated amplifier.

#include "alldata.h"
#include "ctouchviewpeq.h"
#include "simlink.h"
#include "view_gqf.h"
#include "wheelinput.h"
#include "widgetlookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

// Names the widget and the gesture that run() uses for an edit. The data table stores it as int
// and editPaths() casts it back. Check stands apart in the expectations: it leaves the band
// without highlight and is the one path that emits GeqStaus.
enum Path
{
    SliderKey,
    SliderWheel,
    GainTyped,
    QTyped,
    FreqTyped,
    QKey,
    GainWheel,
    QWheel,
    Check,
};

// Expected as the first argument of CommunicationWrite, ahead of the frame. Its last byte, 01, is
// also the second payload byte of the band frames.
const QByteArray BandFlag = QByteArray::fromHex("f0758f01");

// The band frame as the amplifier reads it, built here byte by byte.
QByteArray bandFrame(int ch, int band, int q, int gain, int freq, int staus)
{
    QByteArray payload;
    // The frequency index needs two bytes, high byte first: 471 goes out as 01 D7. Each other
    // value takes one byte.
    for (int b : {ch, 1, band, q, gain, freq / 256, freq % 256, staus})
        payload.append(char(b));
    quint8 sum = 0;
    for (char c : payload)
        sum = quint8(sum + quint8(c));
    // The length byte counts the eight payload bytes and the checksum, so it is 9, while the sum
    // covers the payload alone. For channel 0, band 8, Q 3, gain 120, frequency 471 and status 0
    // the payload adds up to 348, which leaves 92 (0x5C) in one byte.
    return QByteArray::fromHex("f0758f") + char(payload.size() + 1) + payload + char(sum);
}

// Compares field by field, arrays over their full length. Tests use it to show that nothing but
// the intended band changed, so a field that is not listed here could change without any of them
// noticing.
bool sameRecord(const ChannelRecord &a, const ChannelRecord &b)
{
    const auto same = [](const auto &x, const auto &y) {
        return std::equal(std::begin(x), std::end(x), std::begin(y));
    };
    return a.Mute == b.Mute && a.Vol == b.Vol && a.LCutFreq == b.LCutFreq &&
           a.LCutType == b.LCutType && a.LCutSlope == b.LCutSlope && a.HCutSlope == b.HCutSlope &&
           a.HCutFreq == b.HCutFreq && a.HCutType == b.HCutType && a.ByPass == b.ByPass &&
           same(a.Gain, b.Gain) && same(a.QValue, b.QValue) && same(a.Staus, b.Staus) &&
           same(a.Freq, b.Freq) && a.EqCount == b.EqCount && a.Phase == b.Phase &&
           a.Delay == b.Delay;
}

// Builds the frame from what the model holds at the moment of the call, so it has to be called
// after the edit. It shows that frame and model agree; the value itself needs a check of its own.
QByteArray modelFrame(int ch, int band)
{
    const ChannelRecord &r = AllData::ChOUT[ch];
    return bandFrame(ch, band, r.QValue[band], r.Gain[band], r.Freq[band], r.Staus[band]);
}

void wheel(QWidget *w, QPoint angle)
{
    deviceWheel(w, angle);
}

// Shorthand for a purely vertical turn: 120 is one notch up, -120 one notch down.
void wheel(QWidget *w, int delta)
{
    deviceWheel(w, QPoint(0, delta));
}

// Types as a user does. Selecting everything first lets the first key replace the old text, each
// key passes the field's own input check, and Return finishes the edit. setText() would not do,
// because the editor takes no text written by the program as an edit.
void type(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

// Each test gets a fresh curve and editor from init(), with the default model behind them. The
// test changes AllData if it needs to, calls select() so that editor and curve take the change
// over, and then edits through a widget. The outcome is read from the model, the widgets, the
// curve's own copy and the frames collected in writes.
class tst_View_GQF : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void debugLinesAreOffByDefault();
    void editPaths_data();
    void editPaths();
    void typedNumbersIgnoreTheSystemLocale_data();
    void typedNumbersIgnoreTheSystemLocale();
    void onlyTypedTextIsTakenAsAnEdit();
    void curveDragEditsTheBand();
    void nonBandReportsLeaveTheEditorWorking_data();
    void nonBandReportsLeaveTheEditorWorking();
    void linksMirrorTheEditInTheModel_data();
    void linksMirrorTheEditInTheModel();
    void linksCopyOnlyTheEditedFields();
    void checkBoxesDecideTheBypass();
    void leftRightWrapWithinTheShownBands_data();
    void leftRightWrapWithinTheShownBands();
    void leftRightInsideAFieldDoNothing();
    void graphicModeLocksFrequencyAndQ();
    void onlyTheVerticalPartOfAWheelSteps_data();
    void onlyTheVerticalPartOfAWheelSteps();
    void channelSwitchShowsAndRefills();
    void languageChange();
    void scrollBarIsDarkWithABrownHandle();
    void scrolledColumnsKeepTheLegendAndTheBoxes();
    void editReachesTheAmplifier();

private:
    // Object names count bands from 1 while the tests and the model count from 0, so the accessors
    // below add one: slider(0) is "Slider__Gain_1".
    template <typename W> W *band(const char *kind, int k) const
    {
        return namedChild<W>(view, QString::fromLatin1(kind) + QString::number(k));
    }
    QSlider *slider(int i) const { return band<QSlider>("Slider__Gain_", i + 1); }
    QLineEdit *gainField(int i) const { return band<QLineEdit>("lineEdit_Gain_", i + 1); }
    QLineEdit *qField(int i) const { return band<QLineEdit>("lineEdit_QValue_", i + 1); }
    QLineEdit *freqField(int i) const { return band<QLineEdit>("lineEdit_Freq_", i + 1); }
    QCheckBox *box(int i) const { return band<QCheckBox>("checkBox_staus_", i + 1); }
    QLabel *title(int i) const { return band<QLabel>("label_Title_", i + 1); }

    // Shows channel ch as the main window does: the editor refills, the curve loads it.
    void select(int ch)
    {
        // The current channel must be set first, because updataBands() takes no argument and
        // refills from the channel named here.
        AllData::CurrentCH = ch;
        view->updataBands();
        // The curve works on a copy of the channel, so a change made directly in AllData does not
        // reach it until it is loaded again.
        curve->setParam(AllData::ChOUT[ch], AllData::ChOUT[ch].EqCount);
        writes->clear();
    }
    // The band's widgets show what the model holds.
    void verifyShows(int ch, int i) const
    {
        const ChannelRecord &r = AllData::ChOUT[ch];
        QCOMPARE(slider(i)->value(), int(r.Gain[i]));
        QCOMPARE(gainField(i)->text(), QString::number(AllData::GainToDb(r.Gain[i])));
        QCOMPARE(qField(i)->text(), QString::number(AllData::QToValue(r.QValue[i])));
        QCOMPARE(freqField(i)->text(), QString::number(AllData::IndexToFreq(r.Freq[i])));
        // A status of 0 is an active band and a checked box; any other value leaves the box
        // unchecked.
        QCOMPARE(box(i)->isChecked(), r.Staus[i] == 0);
    }
    // Looks for the highlight colour as text inside the title's style sheet, so the numbers and
    // the spaces between them must stay as the editor writes them.
    bool highlighted(int i) const { return title(i)->styleSheet().contains("85, 255, 0"); }
    void run(Path path, int i, const QString &input);

    // Owns the curve and the editor through Qt's parent relation, which is why those two are plain
    // pointers that must not be deleted on their own.
    std::unique_ptr<QWidget> host;
    CTouchViewPEQ *curve = nullptr;
    View_GQF *view = nullptr;
    // Counts the frames sent since the last select() or clear(). It listens to view and is dropped
    // before it.
    std::unique_ptr<QSignalSpy> writes;
};

// Runs before each test and each data row. The defaults are loaded before the widgets are built,
// so both start from the same known model: gain byte 120 (0 dB) and Q byte 3 in the bands the
// tests look at.
void tst_View_GQF::init()
{
    AllData::LoadDefaults();
    AllData::CurrentCH = 0;
    host = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(host.get());
    curve = new CTouchViewPEQ(host.get());
    curve->setFixedSize(1045, 395); // a plot of 1000 x 360 pixels, 10 pixels per dB
    view = new View_GQF(curve, host.get());
    view->setMinimumSize(1043, 330);
    layout->addWidget(curve);
    layout->addWidget(view);
    host->show();
    // Focus, visibility and scroll checks need a window that is really shown, so the test does not
    // go on before it is.
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    writes = std::make_unique<QSignalSpy>(view, &View_GQF::CommunicationWrite);
    select(0);
}

// Runs after each test, a failed one too. The spy goes before the widgets it listens to, and the
// static model is put back because it outlives them.
void tst_View_GQF::cleanup()
{
    writes.reset();
    host.reset();
    AllData::LoadDefaults();
    AllData::CurrentCH = 0;
    // The default locale belongs to the whole process. Without this the French one set by
    // typedNumbersIgnoreTheSystemLocale() would stay in force for the tests that follow.
    QLocale::setDefault(QLocale::c());
}

void tst_View_GQF::debugLinesAreOffByDefault()
{
    // main() starts the suite without the test runner's logging rules.
    QVERIFY(!lcBandEditor().isDebugEnabled());
}

// Performs one user action on band i. For the typed paths input is the text itself; for keys and
// wheel it is a direction, where "up" is compared and anything else takes the other branch; for
// the check box it is not used.
void tst_View_GQF::run(Path path, int i, const QString &input)
{
    const int dir = input == "up" ? 120 : -120;
    switch (path) {
    case SliderKey:
        // The other branch presses End, not Down: it takes the slider to its maximum, the 240 of
        // the "slider End" row.
        QTest::keyClick(slider(i), input == "up" ? Qt::Key_Up : Qt::Key_End);
        break;
    case SliderWheel:
        wheel(slider(i), dir);
        break;
    case GainTyped:
        type(gainField(i), input);
        break;
    case QTyped:
        type(qField(i), input);
        break;
    case FreqTyped:
        type(freqField(i), input);
        break;
    case QKey:
        QTest::keyClick(qField(i), input == "up" ? Qt::Key_Up : Qt::Key_Down);
        break;
    case GainWheel:
        wheel(gainField(i), dir);
        break;
    case QWheel:
        wheel(qField(i), dir);
        break;
    case Check:
        QTest::mouseClick(box(i), Qt::LeftButton);
        break;
    }
}

void tst_View_GQF::editPaths_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<int>("i");
    QTest::addColumn<int>("startGain"); // -1: the default
    QTest::addColumn<int>("startQ");
    QTest::addColumn<QString>("input");
    // Expected band afterwards; -1: as it was.
    QTest::addColumn<int>("gain");
    QTest::addColumn<int>("q");
    QTest::addColumn<int>("freq");
    QTest::addColumn<int>("staus");

    QTest::newRow("slider key up")
        << int(SliderKey) << 4 << -1 << -1 << "up" << 121 << -1 << -1 << -1;
    QTest::newRow("slider End") << int(SliderKey) << 4 << -1 << -1 << "end" << 240 << -1 << -1
                                << -1;
    QTest::newRow("slider wheel down")
        << int(SliderWheel) << 6 << -1 << -1 << "down" << 119 << -1 << -1 << -1;
    // The gain byte is dB times 10 plus 120, so -12 gives 0 and 0.3 gives 123. 0.3 and 11.9 have
    // no exact binary form and must still land on their own step. Entries beyond the range stop at
    // its ends: 13 gives 240 and -50 gives 0.
    QTest::newRow("gain -12") << int(GainTyped) << 0 << -1 << -1 << "-12" << 0 << -1 << -1 << -1;
    QTest::newRow("gain 0.3") << int(GainTyped) << 1 << -1 << -1 << "0.3" << 123 << -1 << -1 << -1;
    QTest::newRow("gain -0.3") << int(GainTyped) << 1 << -1 << -1 << "-0.3" << 117 << -1 << -1
                               << -1;
    QTest::newRow("gain 11.9") << int(GainTyped) << 2 << -1 << -1 << "11.9" << 239 << -1 << -1
                               << -1;
    QTest::newRow("gain 13") << int(GainTyped) << 30 << -1 << -1 << "13" << 240 << -1 << -1 << -1;
    QTest::newRow("gain -50") << int(GainTyped) << 3 << -1 << -1 << "-50" << 0 << -1 << -1 << -1;
    // The Q byte is the typed number times 10, held between 3 and 150. This row starts at 50
    // because the default is already 3, and a limit that did nothing could not be told from one
    // that worked.
    QTest::newRow("Q 0.2") << int(QTyped) << 5 << -1 << 50 << "0.2" << -1 << 3 << -1 << -1;
    QTest::newRow("Q 20") << int(QTyped) << 5 << -1 << -1 << "20" << -1 << 150 << -1 << -1;
    QTest::newRow("Q 2.3") << int(QTyped) << 5 << -1 << -1 << "2.3" << -1 << 23 << -1 << -1;
    QTest::newRow("Q 0.7") << int(QTyped) << 5 << -1 << -1 << "0.7" << -1 << 7 << -1 << -1;
    // Frequencies are stored as an index, not in hertz. 1000 and 1000.5 share index 471, -5 stops
    // at index 0 and 25000 at FreqIndexMax.
    QTest::newRow("freq 1000") << int(FreqTyped) << 8 << -1 << -1 << "1000" << -1 << -1 << 471
                               << -1;
    QTest::newRow("freq 1234") << int(FreqTyped) << 8 << -1 << -1 << "1234" << -1 << -1
                               << AllData::FreqToIndex(1234) << -1;
    QTest::newRow("freq -5") << int(FreqTyped) << 8 << -1 << -1 << "-5" << -1 << -1 << 0 << -1;
    QTest::newRow("freq 25000") << int(FreqTyped) << 8 << -1 << -1 << "25000" << -1 << -1
                                << AllData::FreqIndexMax << -1;
    QTest::newRow("freq 1000.5") << int(FreqTyped) << 8 << -1 << -1 << "1000.5" << -1 << -1 << 471
                                 << -1;
    QTest::newRow("Q key up") << int(QKey) << 9 << -1 << 20 << "up" << -1 << 21 << -1 << -1;
    QTest::newRow("Q key up at 15") << int(QKey) << 9 << -1 << 150 << "up" << -1 << 150 << -1 << -1;
    QTest::newRow("Q key down at 0.3")
        << int(QKey) << 9 << -1 << 3 << "down" << -1 << 3 << -1 << -1;
    QTest::newRow("Q wheel down") << int(QWheel) << 3 << -1 << 20 << "down" << -1 << 19 << -1 << -1;
    QTest::newRow("Q wheel up") << int(QWheel) << 3 << -1 << 20 << "up" << -1 << 21 << -1 << -1;
    QTest::newRow("gain wheel up")
        << int(GainWheel) << 2 << -1 << -1 << "up" << 121 << -1 << -1 << -1;
    // The band already stands at the lower limit, so the value cannot move, yet the test still
    // expects one frame for the gesture.
    QTest::newRow("gain wheel down at -12")
        << int(GainWheel) << 2 << 0 << -1 << "down" << 0 << -1 << -1 << -1;
    QTest::newRow("gain wheel up at +12")
        << int(GainWheel) << 2 << 240 << -1 << "up" << 240 << -1 << -1 << -1;
    QTest::newRow("check box") << int(Check) << 7 << -1 << -1 << "" << -1 << -1 << -1 << 127;
}

void tst_View_GQF::editPaths()
{
    QFETCH(int, path);
    QFETCH(int, i);
    QFETCH(int, startGain);
    QFETCH(int, startQ);
    QFETCH(QString, input);
    QFETCH(int, gain);
    QFETCH(int, q);
    QFETCH(int, freq);
    QFETCH(int, staus);

    ChannelRecord &rec = AllData::ChOUT[0];
    if (startGain >= 0)
        rec.Gain[i] = quint8(startGain);
    if (startQ >= 0)
        rec.QValue[i] = quint8(startQ);
    // Comes after the start values are written, so that the widgets and the curve show them before
    // the edit begins.
    select(0);
    // A copy by value, while rec goes on referring to the live model; the two are compared after
    // the edit.
    const ChannelRecord before = rec;
    QSignalSpy statusChanged(view, &View_GQF::GeqStaus);

    run(Path(path), i, input);

    QCOMPARE(int(rec.Gain[i]), gain >= 0 ? gain : int(before.Gain[i]));
    QCOMPARE(int(rec.QValue[i]), q >= 0 ? q : int(before.QValue[i]));
    QCOMPARE(int(rec.Freq[i]), freq >= 0 ? freq : int(before.Freq[i]));
    QCOMPARE(int(rec.Staus[i]), staus >= 0 ? staus : int(before.Staus[i]));
    // Only this band changed.
    ChannelRecord expected = before;
    // Carries the four editable values of this band over into the old record. Whatever still
    // differs after that, such as another band, the volume or the bypass, was changed without
    // reason and fails the comparison.
    expected.Gain[i] = rec.Gain[i];
    expected.QValue[i] = rec.QValue[i];
    expected.Freq[i] = rec.Freq[i];
    expected.Staus[i] = rec.Staus[i];
    QVERIFY(sameRecord(rec, expected));

    // One frame, also when a limit kept the value where it was.
    QCOMPARE(writes->count(), 1);
    QCOMPARE(writes->at(0).at(0).toByteArray(), BandFlag);
    QCOMPARE(writes->at(0).at(1).toByteArray(),
             bandFrame(0, i, rec.QValue[i], rec.Gain[i], rec.Freq[i], rec.Staus[i]));

    verifyShows(0, i);
    // The curve draws from its own data, so an edit made in a widget has to be passed on to it.
    // Here the copy and the drawn band state are both held against the model.
    const CurveMath::BandState &shown = curve->curveState().bands[size_t(i)];
    QCOMPARE(int(curve->channelCopy().Gain[i]), int(rec.Gain[i]));
    QCOMPARE(int(curve->channelCopy().QValue[i]), int(rec.QValue[i]));
    QCOMPARE(int(curve->channelCopy().Freq[i]), int(rec.Freq[i]));
    QCOMPARE(shown.passed, int(rec.Staus[i]));
    QCOMPARE(highlighted(i), path != Check);
    QCOMPARE(statusChanged.count(), path == Check ? 1 : 0);
    // Return must also end the typing: afterwards the focus is either nowhere or on something that
    // is not a text field.
    if (path == GainTyped || path == QTyped || path == FreqTyped)
        QVERIFY(!host->focusWidget() || !qobject_cast<QLineEdit *>(host->focusWidget()));
}

void tst_View_GQF::typedNumbersIgnoreTheSystemLocale_data()
{
    QTest::addColumn<bool>("freq"); // the band's frequency field, else its gain field
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored"); // -1: not taken, nothing sent
    QTest::addColumn<QString>("shown");
    QTest::newRow("-0.3") << false << "-0.3" << 117 << "-0.3";
    // Stored as 120 + 15 = 135. The dot is the decimal sign even while the default locale is
    // German or French, both of which write a comma.
    QTest::newRow("1.5") << false << "1.5" << 135 << "1.5";
    // The system's decimal comma is not the program's, nor is a comma between thousands: the
    // text is neither 15 dB nor 1.5 dB, and the field shows the value it had.
    QTest::newRow("1,5") << false << "1,5" << -1 << "0";
    QTest::newRow("freq 1,000") << true << "1,000" << -1 << "998";
    // The 5 is refused while typing, so the field holds 1.2 when Return comes and the model gets
    // 120 + 12 = 132.
    QTest::newRow("second decimal refused") << false << "1.25" << 132 << "1.2";
}

void tst_View_GQF::typedNumbersIgnoreTheSystemLocale()
{
    QFETCH(bool, freq);
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(QString, shown);
    for (const QLocale &system :
         {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France)}) {
        QLocale::setDefault(system);
        AllData::LoadDefaults();
        // Index 471 shows as 998, since the index steps are wider than one hertz. It is the text a
        // refused frequency entry has to fall back to.
        AllData::ChOUT[0].Freq[3] = 471;
        select(0);
        const ChannelRecord before = AllData::ChOUT[0];
        QLineEdit *field = freq ? freqField(3) : gainField(3);
        type(field, typed);
        const ChannelRecord &rec = AllData::ChOUT[0];
        QCOMPARE(int(freq ? rec.Freq[3] : rec.Gain[3]),
                 stored >= 0 ? stored : int(freq ? before.Freq[3] : before.Gain[3]));
        // A refused text must leave the whole record alone, and an accepted one must change it; a
        // single comparison covers both kinds of row.
        QVERIFY(sameRecord(rec, before) == (stored < 0));
        QCOMPARE(field->text(), shown);
        QCOMPARE(writes->count(), stored >= 0 ? 1 : 0);
        writes->clear();
    }
}

void tst_View_GQF::onlyTypedTextIsTakenAsAnEdit()
{
    // Text the program wrote, finished by a focus change or a fix-up, is no edit.
    for (QLineEdit *field : {gainField(4), qField(4), freqField(4)}) {
        field->setText(QStringLiteral("5"));
        // Emits the field's signal by name, as a focus change would, without a key having been
        // pressed. Taken as an edit, the "5" would store gain 170 and Q 50.
        QMetaObject::invokeMethod(field, "editingFinished");
    }
    QCOMPARE(writes->count(), 0);
    QCOMPARE(int(AllData::ChOUT[0].Gain[4]), 120);
    QCOMPARE(int(AllData::ChOUT[0].QValue[4]), 3);

    // A typed value sends once, and the focus change that follows sends nothing more.
    QLineEdit *field = gainField(4);
    type(field, QStringLiteral("2"));
    field->setFocus();
    freqField(9)->setFocus();
    QMetaObject::invokeMethod(field, "editingFinished");
    QCOMPARE(writes->count(), 1);
    QCOMPARE(int(AllData::ChOUT[0].Gain[4]), 140);
}

void tst_View_GQF::curveDragEditsTheBand()
{
    QSignalSpy reported(curve, &CTouchViewPEQ::sigDataChange);
    const QPointF at = curve->handlePositions().value(10);
    // Handle positions are fractional while mouse events here use whole pixels, so adding 0.5
    // before the cut picks the nearest one.
    const QPoint start(int(at.x() + 0.5), int(at.y() + 0.5));
    QTest::mousePress(curve, Qt::LeftButton, {}, start);
    QTest::mouseMove(curve, start + QPoint(0, -30));  // +3 dB
    QTest::mouseMove(curve, start + QPoint(40, -60)); // +6 dB, higher
    QTest::mouseRelease(curve, Qt::LeftButton, {}, start + QPoint(40, -60));

    // The two moves each report once; press and release add nothing, and each report leads to
    // exactly one frame.
    QCOMPARE(reported.count(), 2);
    QCOMPARE(writes->count(), 2);
    const ChannelRecord &rec = AllData::ChOUT[0];
    for (int n = 0; n < 2; ++n) {
        const QList<QVariant> &r = reported.at(n);
        // A report carries key, frequency, Q and gain in that order, whereas bandFrame() takes Q,
        // gain and frequency, hence the mixed indexes.
        QCOMPARE(writes->at(n).at(1).toByteArray(),
                 bandFrame(0, 10, r[2].toInt(), r[3].toInt(), r[1].toInt(), 0));
    }
    const QList<QVariant> &last = reported.last();
    QCOMPARE(int(rec.Freq[10]), last[1].toInt());
    QCOMPARE(int(rec.QValue[10]), last[2].toInt());
    // 60 pixels up at 10 pixels per dB are +6 dB, so 120 + 60 = 180. Both moves are measured from
    // the press, so the +3 dB of the first is not added on top.
    QCOMPARE(int(rec.Gain[10]), 180);
    QVERIFY(rec.Freq[10] > AllData::FreqToIndex(AllData::DefaultBandFreq[10]));
    verifyShows(0, 10);
    QVERIFY(highlighted(10));
}

void tst_View_GQF::nonBandReportsLeaveTheEditorWorking_data()
{
    QTest::addColumn<int>("ch");
    QTest::addColumn<int>("key");
    QTest::newRow("low cut") << 0 << 100;
    QTest::newRow("high cut") << 0 << 200;
    QTest::newRow("band past the 31") << 0 << 31;
    // Key 15 is a valid band on CH1 but not on CH7, which has 15 bands, so the limit depends on
    // the channel and not on the array size.
    QTest::newRow("band 16 on CH7") << 6 << 15;
    QTest::newRow("negative") << 0 << -1;
}

void tst_View_GQF::nonBandReportsLeaveTheEditorWorking()
{
    QFETCH(int, ch);
    QFETCH(int, key);
    select(ch);
    // Gives band 2 the highlight and gain 130 beforehand. The foreign report must leave the
    // highlight there, and the key press afterwards goes on from 130 to 131.
    type(gainField(2), QStringLiteral("1"));
    writes->clear();
    const ChannelRecord before = AllData::ChOUT[ch];

    emit curve->sigDataChange(key, 500, 40, 200);

    QCOMPARE(writes->count(), 0);
    QVERIFY(sameRecord(before, AllData::ChOUT[ch]));
    QVERIFY(highlighted(2));
    // The editor still takes edits.
    QTest::keyClick(slider(2), Qt::Key_Up);
    QCOMPARE(writes->count(), 1);
    QCOMPARE(int(AllData::ChOUT[ch].Gain[2]), 131);
}

void tst_View_GQF::linksMirrorTheEditInTheModel_data()
{
    QTest::addColumn<int>("ch");
    QTest::addColumn<int>("pairEntry"); // -1: no pair link
    QTest::addColumn<int>("pairValue");
    QTest::addColumn<int>("allLink");
    QTest::addColumn<QList<int>>("edited");

    // The rows show which channels follow. PairLink entry 0 joins CH1 and CH2, entry 2 CH5 and
    // CH6, entry 3 CH7 and CH8, and the values 1 and 2 both link. AllLink covers CH1 to CH4, so
    // CH5 stays alone with it. The last column counts channels from 0.
    QTest::newRow("CH1 pair and whole car") << 0 << 0 << 1 << 1 << QList<int>{0, 1, 2, 3};
    QTest::newRow("CH2 pair led by CH2") << 1 << 0 << 2 << 0 << QList<int>{0, 1};
    QTest::newRow("CH3 whole car") << 2 << -1 << 0 << 2 << QList<int>{0, 1, 2, 3};
    QTest::newRow("CH5 whole car only") << 4 << -1 << 0 << 1 << QList<int>{4};
    QTest::newRow("CH6 pair") << 5 << 2 << 1 << 1 << QList<int>{4, 5};
    QTest::newRow("CH8 pair") << 7 << 3 << 1 << 0 << QList<int>{6, 7};
    QTest::newRow("CH1 other pair linked") << 0 << 1 << 1 << 0 << QList<int>{0};
}

void tst_View_GQF::linksMirrorTheEditInTheModel()
{
    QFETCH(int, ch);
    QFETCH(int, pairEntry);
    QFETCH(int, pairValue);
    QFETCH(int, allLink);
    QFETCH(QList<int>, edited);
    if (pairEntry >= 0)
        AllData::PairLink[pairEntry] = pairValue;
    AllData::AllLink = allLink;
    select(ch);

    QTest::keyClick(slider(5), Qt::Key_Up);

    // Goes through all channels, so one that wrongly followed fails as surely as one that wrongly
    // stayed behind.
    for (int c = 0; c < AllData::ChannelCount; ++c)
        QCOMPARE(int(AllData::ChOUT[c].Gain[5]), edited.contains(c) ? 121 : 120);
    // Only the edited channel goes to the amplifier.
    QCOMPARE(writes->count(), 1);
    QCOMPARE(writes->at(0).at(1).toByteArray(), modelFrame(ch, 5));
}

void tst_View_GQF::linksCopyOnlyTheEditedFields()
{
    AllData::PairLink[0] = 1;
    ChannelRecord &partner = AllData::ChOUT[1];
    // Values unlike those of CH1, so that copying the whole band would show at once in the fields
    // that were not edited.
    partner.Gain[6] = 77;
    partner.QValue[6] = 44;
    partner.Freq[6] = 1000;
    select(0);

    type(qField(6), QStringLiteral("2"));
    QCOMPARE(int(partner.QValue[6]), 20);
    QCOMPARE(int(partner.Gain[6]), 77);
    QCOMPARE(int(partner.Freq[6]), 1000);

    type(freqField(6), QStringLiteral("100"));
    // 100 Hz is stored as index 80; the gain of 77 next to it must survive.
    QCOMPARE(int(partner.Freq[6]), 80);
    QCOMPARE(int(partner.Gain[6]), 77);

    // A curve drag carries frequency, gain and Q together.
    emit curve->sigDataChange(6, 300, 55, 150);
    QCOMPARE(int(partner.Freq[6]), 300);
    QCOMPARE(int(partner.QValue[6]), 55);
    QCOMPARE(int(partner.Gain[6]), 150);

    // The band state carries the channel's bypass with it, whatever the partner's bands say.
    for (int b = 0; b < AllData::BandCount; ++b)
        AllData::ChOUT[0].Staus[b] = b == 6 ? 0 : AllData::On;
    // Band 6 is now the last active band of CH1, so the click below empties the channel and sets
    // its bypass. The partner takes over that bypass although its band 7 is still active.
    select(0);
    QTest::mouseClick(box(6), Qt::LeftButton);
    QCOMPARE(int(partner.Staus[6]), 127);
    QCOMPARE(int(partner.ByPass), 127);
    QCOMPARE(int(partner.Staus[7]), 0);
    QCOMPARE(writes->count(), 1);
    // Byte 4 of a band frame is the channel. The one frame sent is for CH1; the mirrored change
    // stays in the model.
    QCOMPARE(writes->at(0).at(1).toByteArray()[4], char(0));
}

void tst_View_GQF::checkBoxesDecideTheBypass()
{
    QSignalSpy statusChanged(view, &View_GQF::GeqStaus);
    ChannelRecord &ch1 = AllData::ChOUT[0];
    for (quint8 &s : ch1.Staus)
        s = AllData::On;
    // Leaves band 12 as the only active one. Unchecking it must set the bypass to 127, and
    // checking any band afterwards, here 30, must take the bypass back to 0.
    ch1.Staus[12] = 0;
    select(0);

    QTest::mouseClick(box(12), Qt::LeftButton);
    QCOMPARE(int(ch1.ByPass), 127);
    QCOMPARE(writes->last().at(1).toByteArray(), bandFrame(0, 12, 3, 120, ch1.Freq[12], 127));
    QCOMPARE(statusChanged.count(), 1);
    QVERIFY(!box(12)->isChecked());
    QVERIFY(curve->curveState().bands[12].passed != 0);

    QTest::mouseClick(box(30), Qt::LeftButton);
    QCOMPARE(int(ch1.ByPass), 0);
    QCOMPARE(int(ch1.Staus[30]), 0);
    QCOMPARE(statusChanged.count(), 2);

    // CH7 carries 15 bands: the unused slots behind them, active or not, never keep the EQ on.
    ChannelRecord &ch7 = AllData::ChOUT[6];
    // Band 3 is the only active one among the 15 shown, while slots 15 to 30 are all set to 0, the
    // active state. Counting them would keep the bypass at 0 after the click.
    for (int b = 0; b < AllData::BandCount; ++b)
        ch7.Staus[b] = b < 15 && b != 3 ? AllData::On : 0;
    select(6);
    QTest::mouseClick(box(3), Qt::LeftButton);
    QCOMPARE(int(ch7.ByPass), 127);
    QCOMPARE(writes->count(), 1);
    QCOMPARE(writes->at(0).at(1).toByteArray(), modelFrame(6, 3));
}

void tst_View_GQF::leftRightWrapWithinTheShownBands_data()
{
    QTest::addColumn<int>("ch");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    // The wrap depends on the channel: from band 1 to the left it leads to index 30 on CH1 but to
    // index 14 on CH7.
    QTest::newRow("CH1 band 1 left") << 0 << 0 << int(Qt::Key_Left) << 30;
    QTest::newRow("CH1 band 31 right") << 0 << 30 << int(Qt::Key_Right) << 0;
    QTest::newRow("CH1 band 5 right") << 0 << 4 << int(Qt::Key_Right) << 5;
    QTest::newRow("CH1 band 5 left") << 0 << 4 << int(Qt::Key_Left) << 3;
    QTest::newRow("CH7 band 1 left") << 6 << 0 << int(Qt::Key_Left) << 14;
    QTest::newRow("CH8 band 15 right") << 7 << 14 << int(Qt::Key_Right) << 0;
}

void tst_View_GQF::leftRightWrapWithinTheShownBands()
{
    QFETCH(int, ch);
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    select(ch);
    slider(from)->setFocus();
    QTest::keyClick(slider(from), Qt::Key(key));
    QCOMPARE(host->focusWidget(), slider(to));
    QVERIFY(slider(to)->isVisible());
    QCOMPARE(curve->selectedKey(), to);
    QCOMPARE(writes->count(), 0);
    // A QSlider normally steps its value on Left and Right. The editor must take these keys for
    // itself, so the gain stays at 120 and nothing is sent.
    QCOMPARE(slider(from)->value(), 120);
}

void tst_View_GQF::leftRightInsideAFieldDoNothing()
{
    for (QLineEdit *field : {qField(2), gainField(2)}) {
        field->setFocus();
        field->setCursorPosition(1);
        // One step left and two right would leave the cursor of the Q text "0.3" at 2 if the field
        // handled the keys, so a position of 1 proves that they are swallowed.
        QTest::keyClick(field, Qt::Key_Left);
        QTest::keyClick(field, Qt::Key_Right);
        QTest::keyClick(field, Qt::Key_Right);
        QCOMPARE(field->cursorPosition(), 1);
        QCOMPARE(host->focusWidget(), field);
    }
    // Up and Down step a Q only.
    QTest::keyClick(gainField(2), Qt::Key_Up);
    QCOMPARE(writes->count(), 0);
    QCOMPARE(curve->selectedKey(), -1);
}

void tst_View_GQF::graphicModeLocksFrequencyAndQ()
{
    QWidget *strip = view->findChild<QWidget *>("widget_Mode");
    QVERIFY(!strip->isVisible());
    // EqMode() takes no argument and goes by this flag, so the flag has to be set before the call.
    AllData::EqModeFlag = 1;
    view->EqMode();
    QVERIFY(strip->isVisible());
    for (int i = 0; i < AllData::BandCount; ++i) {
        QVERIFY(!qField(i)->isEnabled());
        QVERIFY(!freqField(i)->isEnabled());
        QVERIFY(gainField(i)->isEnabled());
        QVERIFY(slider(i)->isEnabled());
        QVERIFY(box(i)->isEnabled());
    }

    // The wheel still reaches the filter of a disabled field; it must not step it.
    wheel(qField(4), 120);
    // Q starts at its lowest value, 3, so the turn down could not change it anyway; the frame
    // count shows that no step was even tried.
    wheel(qField(4), -120);
    QCOMPARE(writes->count(), 0);
    QCOMPARE(int(AllData::ChOUT[0].QValue[4]), 3);
    // The gain stays editable, unless the whole editor is disabled.
    wheel(gainField(4), 120);
    QCOMPARE(writes->count(), 1);
    // With the editor disabled as a whole the gain is locked as well: it stays at 121, where the
    // previous turn put it, and the count stays at one frame.
    view->setEnabled(false);
    wheel(gainField(4), 120);
    QCOMPARE(writes->count(), 1);
    QCOMPARE(int(AllData::ChOUT[0].Gain[4]), 121);
    view->setEnabled(true);

    // A refill keeps the mode; parametric mode unlocks everything.
    view->updataBands();
    QVERIFY(!qField(0)->isEnabled());
    AllData::EqModeFlag = 0;
    view->EqMode();
    QVERIFY(!strip->isVisible());
    QVERIFY(qField(30)->isEnabled() && freqField(30)->isEnabled());
}

void tst_View_GQF::onlyTheVerticalPartOfAWheelSteps_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("steps"); // what one vertical event does to the gain or Q byte
    QTest::newRow("gain field") << "gain field" << 1;
    QTest::newRow("Q field") << "Q field" << 1;
    QTest::newRow("slider") << "slider" << 1;
    // Neither has a wheel step of its own.
    QTest::newRow("frequency field") << "frequency field" << 0;
    QTest::newRow("check box") << "check box" << 0;
}

// A touchpad or a tilt wheel scrolls the band columns sideways: that part of a wheel event edits
// nothing, sends nothing and moves the columns, over whichever widget of a band it turns. Each
// mix comes as five events, as a short swipe sends them.
void tst_View_GQF::onlyTheVerticalPartOfAWheelSteps()
{
    QFETCH(QString, kind);
    QFETCH(int, steps);

    // A band in the middle of both ranges, so that a step either way shows.
    const int i = 10;
    AllData::ChOUT[0].Gain[i] = 100;
    AllData::ChOUT[0].QValue[i] = 20;
    // The model was changed after init() had loaded the curve, so the curve is loaded again before
    // a second editor is built on it.
    curve->setParam(AllData::ChOUT[0], AllData::ChOUT[0].EqCount);

    QWidget narrow;
    auto *layout = new QVBoxLayout(&narrow);
    auto *editor = new View_GQF(curve, &narrow);
    layout->addWidget(editor);
    narrow.resize(700, 330);
    narrow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&narrow));
    QScrollBar *bar = narrow.findChild<QScrollArea *>("scrollArea")->horizontalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // Listens to the narrow editor alone. The one from init() shares the model and the curve, but
    // its frames go to writes.
    QSignalSpy sent(editor, &View_GQF::CommunicationWrite);

    const QString k = QString::number(i + 1);
    QWidget *target = nullptr;
    if (kind == "gain field")
        target = namedChild<QLineEdit>(editor, "lineEdit_Gain_" + k);
    else if (kind == "Q field")
        target = namedChild<QLineEdit>(editor, "lineEdit_QValue_" + k);
    else if (kind == "slider")
        target = namedChild<QSlider>(editor, "Slider__Gain_" + k);
    else if (kind == "frequency field")
        target = namedChild<QLineEdit>(editor, "lineEdit_Freq_" + k);
    else
        target = namedChild<QCheckBox>(editor, "checkBox_staus_" + k);
    const ChannelRecord before = AllData::ChOUT[0];
    // The band's byte after n vertical steps, all else as before.
    const auto stepped = [&](int n) {
        // Builds the expected record from the untouched copy. For the frequency field and the
        // check box steps is 0, so whatever n is the result equals the start.
        ChannelRecord r = before;
        if (kind == "Q field")
            r.QValue[i] = quint8(20 + n * steps);
        else
            r.Gain[i] = quint8(100 + n * steps);
        return r;
    };
    const auto swipe = [&](QPoint angle) {
        // The bar starts in the middle so that it has room to move either way. The result tells
        // whether the columns scrolled.
        bar->setValue(bar->maximum() / 2);
        for (int n = 0; n < 5; ++n)
            wheel(target, angle);
        return bar->value() != bar->maximum() / 2;
    };

    for (const QPoint angle :
         {QPoint(-120, 0), QPoint(120, 0), QPoint(120, -40), QPoint(-120, 40)}) {
        const QByteArray across =
            "across " + QByteArray::number(angle.x()) + ", " + QByteArray::number(angle.y());
        QVERIFY2(swipe(angle), across.constData());
        QVERIFY2(sameRecord(AllData::ChOUT[0], before), across.constData());
        QVERIFY2(sent.isEmpty(), across.constData());
    }
    // No movement at all is no step down.
    QVERIFY(!swipe(QPoint(0, 0)));
    QVERIFY(sameRecord(AllData::ChOUT[0], before));
    QCOMPARE(sent.count(), 0);

    // The vertical part of a mostly vertical event steps, one frame each time.
    QVERIFY(!swipe(QPoint(40, 120)));
    // Five events up take the gain from 100 to 105, or the Q from 20 to 25, and the five down
    // bring it back, ten frames in all. The columns must not move meanwhile.
    QVERIFY(sameRecord(AllData::ChOUT[0], stepped(5)));
    QCOMPARE(sent.count(), 5 * steps);
    QVERIFY(!swipe(QPoint(-40, -120)));
    QVERIFY(sameRecord(AllData::ChOUT[0], stepped(0)));
    QCOMPARE(sent.count(), 10 * steps);
    if (steps != 0)
        QCOMPARE(sent.last().at(1).toByteArray(), modelFrame(0, i));
}

void tst_View_GQF::channelSwitchShowsAndRefills()
{
    AllData::ChOUT[6].Gain[2] = 200;
    AllData::ChOUT[6].QValue[14] = 88;
    AllData::ChOUT[6].Staus[0] = AllData::On;
    // Band 21 is not shown on CH7, so this 5 must never reach its slider, which is checked below
    // to still stand at 120.
    AllData::ChOUT[6].Gain[20] = 5;
    type(gainField(3), QStringLiteral("3"));
    QVERIFY(highlighted(3));

    select(6);
    QVERIFY(!highlighted(3));
    for (int i = 0; i < AllData::BandCount; ++i) {
        const bool shown = i < 15;
        // The list type is written out because the widgets have different classes, and a plain
        // braced list would find no common type.
        for (QWidget *w : std::initializer_list<QWidget *>{title(i), qField(i), gainField(i),
                                                           slider(i), freqField(i), box(i)})
            QCOMPARE(w->isVisible(), shown);
        if (shown)
            verifyShows(6, i);
    }
    // Hidden bands keep what they showed.
    QCOMPARE(slider(20)->value(), 120);

    select(0);
    for (int i = 0; i < AllData::BandCount; ++i) {
        QVERIFY(title(i)->isVisible() && slider(i)->isVisible() && box(i)->isVisible());
        verifyShows(0, i);
    }
    QCOMPARE(writes->count(), 0);

    // A refill of the values alone keeps the highlight and sends nothing.
    type(gainField(1), QStringLiteral("1"));
    writes->clear();
    AllData::ChOUT[0].Gain[1] = 100;
    // Unlike updataBands(), which drops the highlight on a channel change, this refreshes the
    // numbers and leaves the marked band marked.
    view->updataview();
    verifyShows(0, 1);
    QVERIFY(highlighted(1));
    QCOMPARE(writes->count(), 0);
}

void tst_View_GQF::languageChange()
{
    ScopedCatalogue english(QStringLiteral(":/translations/en.qm"));
    QVERIFY(english.isLoaded());
    view->translateUI();
    english.remove();
    QCOMPARE(view->findChild<QLabel *>("label")->text(), QStringLiteral("Num："));
    QCOMPARE(view->findChild<QLabel *>("label_999")->text(), QStringLiteral("Gain："));
    QCOMPARE(view->findChild<QLabel *>("label_1")->text(), QStringLiteral("Subwoofer"));
    QCOMPARE(view->findChild<QLabel *>("label_7")->text(), QStringLiteral("SuTre"));
    QCOMPARE(title(30)->text(), QStringLiteral("31"));

    // With the catalogue gone, a second call has to return to the program's own Chinese texts,
    // which shows that the labels are looked up anew each time.
    view->translateUI();
    QCOMPARE(view->findChild<QLabel *>("label_1000")->text(), QStringLiteral("频率(Hz)："));
    QCOMPARE(view->findChild<QLabel *>("label_4")->text(), QStringLiteral("中音"));
}

void tst_View_GQF::scrollBarIsDarkWithABrownHandle()
{
    // Narrower than the 31 columns need: the area scrolls.
    QWidget narrow;
    narrow.resize(500, 330);
    // Declared after its parent, so it is destroyed first and takes itself off the parent's list.
    // In the other order the parent would try to delete an object on the stack.
    View_GQF small(curve, &narrow);
    small.resize(500, 330);
    narrow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&narrow));
    QScrollBar *bar = small.findChild<QScrollArea *>("scrollArea")->horizontalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->height(), 12);
    const QImage img = bar->grab().toImage();
    // Counts pixels of exactly one colour, alpha left out. The checks ask for more than 20 of
    // each, enough to prove that both the handle and the groove are painted without fixing their
    // sizes.
    const auto count = [&img](QRgb rgb) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += (img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
        return n;
    };
    QVERIFY(count(qRgb(139, 90, 43)) > 20);
    QVERIFY(count(qRgb(60, 60, 60)) > 20);
}

// Columns wider than the view scroll; the legend keeps its texts whole and the check boxes stay
// above the scroll bar, from the first showing on.
void tst_View_GQF::scrolledColumnsKeepTheLegendAndTheBoxes()
{
    QWidget narrow;
    auto *layout = new QVBoxLayout(&narrow);
    layout->addWidget(new View_GQF(curve, &narrow));
    narrow.resize(700, 263);
    narrow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&narrow));
    auto *area = narrow.findChild<QScrollArea *>("scrollArea");
    QTRY_VERIFY(area->horizontalScrollBar()->isVisible());
    for (const char *name : {"label", "label_998", "label_999", "label_1000"}) {
        auto *legend = namedChild<QLabel>(&narrow, QLatin1String(name));
        QVERIFY2(legend->width() >= legend->minimumSizeHint().width(), name);
    }
    auto *lastBox = namedChild<QCheckBox>(&narrow, QStringLiteral("checkBox_staus_1"));
    // The viewport ends where the scroll bar begins, so a lower edge inside it means that the bar
    // does not cover the boxes.
    const QPoint bottom = lastBox->mapTo(area->viewport(), QPoint(0, lastBox->height()));
    QVERIFY(bottom.y() <= area->viewport()->height());
}

void tst_View_GQF::editReachesTheAmplifier()
{
    SimLink link;
    QVERIFY(link.open(SimLink::Net));
    connect(view, &View_GQF::CommunicationWrite, &link, &SimLink::write);
    select(1);
    // A reference into the simulator's state, not a copy: the checks at the end read what the
    // frames have made of it by then.
    const ampsim::ChannelState &ch2 = link.sim().state().current.channels[1];
    QCOMPARE(int(ch2.gain[4]), 120);

    // One edit at a time: the worker may merge band frames that wait together.
    QTest::keyClick(slider(4), Qt::Key_Up);
    QVERIFY(link.waitFrames(1));
    type(qField(4), QStringLiteral("4.5"));
    QVERIFY(link.waitFrames(2));
    QTest::mouseClick(box(4), Qt::LeftButton);
    QVERIFY(link.waitFrames(3));
    QVERIFY(link.settle());

    // The frames build on each other: the gain 121 of the first edit is repeated in the second,
    // which adds Q 45, and the third adds status 127. Each frame carries the whole band, not just
    // the changed value.
    QCOMPARE(link.frames().mid(0, 3),
             (QList<QByteArray>{bandFrame(1, 4, 3, 121, AllData::ChOUT[1].Freq[4], 0),
                                bandFrame(1, 4, 45, 121, AllData::ChOUT[1].Freq[4], 0),
                                bandFrame(1, 4, 45, 121, AllData::ChOUT[1].Freq[4], 127)}));
    QCOMPARE(int(ch2.gain[4]), 121);
    QCOMPARE(int(ch2.q[4]), 45);
    QCOMPARE(int(ch2.bandState[4]), 127);
    QCOMPARE(int(ch2.freq[4]), AllData::ChOUT[1].Freq[4]);
    // Nothing else of the channel moved.
    QCOMPARE(int(link.sim().state().current.channels[1].gain[5]), 120);
    link.close();
}

int main(int argc, char **argv)
{
    // The runner switches every debug category off; this suite checks the editor's own default.
    qunsetenv("QT_LOGGING_RULES");
    // Just two other categories are silenced. The band editor's is left out on purpose, because
    // debugLinesAreOffByDefault() reads its built-in setting, and a rule here would hide that.
    QLoggingCategory::setFilterRules(
        QStringLiteral("default.debug=false\nveltra.link.debug=false"));
    QApplication app(argc, argv);
    tst_View_GQF tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_view_gqf.moc"
