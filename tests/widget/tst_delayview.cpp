// The delay panel under the offscreen platform: the units, typed, wheel and arrow-key edits with
// the exact frames they send, the car picture's speakers and listener, and one run against the
// simulated amplifier through the program's own link worker.

#include "alldata.h"
#include "communicationthread.h"
#include "delaymath.h"
#include "delayview.h"
#include "mylineedit.h"
#include "simlink.h"
#include "wheelinput.h"

#include <QApplication>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <array>
#include <memory>

using Delays = std::array<int, 8>;

namespace {

// 340 x 495 scales the 240 x 440 car picture to exactly its own size: W 240, H 440, X0 50.
constexpr int ViewW = 340;
constexpr int ViewH = 495;
// Speaker centres in that view, CH1..CH8.
const QPoint Speaker[8] = {{35, 30},  {305, 30},  {35, 220},  {305, 220},
                           {35, 410}, {305, 410}, {150, 460}, {190, 460}};
const QPoint Centre(170, 220);

// The delay frame as the device reads it, built here from the wire format rather than through
// the model's frame builder.
QByteArray delayFrame(const Delays &d)
{
    QByteArray payload("\x09\x06", 2);
    for (int v : d) {
        payload.append(char(v / 256));
        payload.append(char(v % 256));
    }
    quint8 sum = 0;
    for (char c : payload)
        sum += quint8(c);
    return QByteArray("\xF0\x75\x8F", 3) + char(payload.size() + 1) + payload + char(sum);
}

Delays modelDelays()
{
    Delays d{};
    for (int i = 0; i < 8; ++i)
        d[i] = AllData::ChOUT[i].Delay;
    return d;
}

void setModelDelays(const Delays &d)
{
    for (int i = 0; i < 8; ++i)
        AllData::ChOUT[i].Delay = d[i];
}

// The settle request goes out behind the delays, so the last frame is not always theirs.
QByteArray lastDelayFrame(const QList<QByteArray> &frames)
{
    for (auto it = frames.crbegin(); it != frames.crend(); ++it) {
        if (it->startsWith(QByteArray("\xF0\x75\x8F\x13\x09\x06", 6)))
            return *it;
    }
    return {};
}

const Delays Mixed{11, 22, 33, 44, 55, 66, 77, 88};

} // namespace

class TestDelayView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DelayView> view;
    const QLocale startLocale;

    MyLineEdit *field(int ch) const
    {
        return view->findChild<MyLineEdit *>(QStringLiteral("LineEdit_CH%1_Delay").arg(ch + 1));
    }

    std::unique_ptr<DelayView> makeView(QSize size = QSize(ViewW, ViewH))
    {
        auto v = std::make_unique<DelayView>();
        v->resize(size);
        v->show();
        if (!QTest::qWaitForWindowExposed(v.get()))
            return nullptr;
        v->activateWindow();
        if (!QTest::qWaitForWindowActive(v.get()))
            return nullptr;
        return v;
    }

    void focusField(int ch)
    {
        field(ch)->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return field(ch)->hasFocus(); }));
    }

    // Replaces the field's text by typing, as a user does after selecting it all.
    void typeInto(int ch, const QString &text)
    {
        focusField(ch);
        QTest::keyClick(field(ch), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field(ch), Qt::Key_Backspace);
        QTest::keyClicks(field(ch), text);
    }

    void wheel(QWidget *w, int delta) { deviceWheel(w, QPoint(0, delta)); }

    void drag(const QList<QPoint> &path)
    {
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, path.first());
        for (int i = 1; i < path.size(); ++i)
            QTest::mouseMove(view.get(), path.at(i));
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, path.last());
    }

private slots:
    void init();
    void cleanup();

    void constructionState();
    void formatDelay_data();
    void formatDelay();
    void unitChangeRewritesFieldsSilently();
    void typedEdit_data();
    void typedEdit();
    void stepEdit_data();
    void stepEdit();
    void onlyTheVerticalPartOfAWheelSteps_data();
    void onlyTheVerticalPartOfAWheelSteps();
    void leavingAFieldStoresNothing_data();
    void leavingAFieldStoresNothing();
    void textThatIsNoNumberIsUndone_data();
    void textThatIsNoNumberIsUndone();
    void typedValuesReadTheSameUnderAnyLocale();
    void delaysAreNeverCopiedOverLinks_data();
    void delaysAreNeverCopiedOverLinks();
    void delayTypeEnablesFields_data();
    void delayTypeEnablesFields();

    void carLayout();
    void listenerDragSetsAllEightDelays();
    void delaysAtTheScaleEdges();
    void dragIsConfinedByThePointer();
    void scaleDoesNotDependOnResizeHistory();
    void pressOnSpeakerSelectsChannel_data();
    void pressOnSpeakerSelectsChannel();
    void hiddenListenerCannotBeTaken();
    void listenerFromDelays();

    void againstSimulatedAmplifier();
};

void TestDelayView::init()
{
    AllData::LoadDefaults();
    AllData::CurrentCH = 0;
    view = makeView();
    QVERIFY(view);
    view->setDelayType(DelayView::ParameterDelay);
}

void TestDelayView::cleanup()
{
    view.reset();
    QLocale::setDefault(startLocale);
}

void TestDelayView::constructionState()
{
    setModelDelays(Mixed);
    DelayView fresh;
    QCOMPARE(fresh.delayMode(), int(DelayView::GraphicDelay));
    QCOMPARE(fresh.unit(), int(DelayMath::Ms));
    for (int i = 0; i < 8; ++i) {
        auto *f = fresh.findChild<MyLineEdit *>(QStringLiteral("LineEdit_CH%1_Delay").arg(i + 1));
        QVERIFY(f);
        // The owner sets the delay type from its box; until then the fields stay editable.
        QVERIFY(f->isEnabled());
        QCOMPARE(f->text(), DelayMath::formatDelay(Mixed[i], DelayMath::Ms));
        QCOMPARE(f->height(), 20);
    }
}

void TestDelayView::formatDelay_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("text");

    QTest::newRow("ms 0") << 0 << 0 << "0.000";
    QTest::newRow("cm 0") << 1 << 0 << "0.000";
    QTest::newRow("inch 0") << 2 << 0 << "0.000";
    QTest::newRow("ms 1") << 0 << 1 << "0.020";
    QTest::newRow("cm 1") << 1 << 1 << "0.708";
    QTest::newRow("inch 1") << 2 << 1 << "0.279";
    QTest::newRow("cm 2 truncates") << 1 << 2 << "1.417";
    QTest::newRow("inch 2 truncates") << 2 << 2 << "0.558";
    QTest::newRow("ms 48") << 0 << 48 << "1.000";
    QTest::newRow("ms 480 truncates") << 0 << 480 << "10.008";
    QTest::newRow("ms 959") << 0 << 959 << "19.995";
    QTest::newRow("cm 959") << 1 << 959 << "679.835";
    QTest::newRow("inch 959") << 2 << 959 << "267.935";
    QTest::newRow("ms 960") << 0 << 960 << "20.000";
    QTest::newRow("cm 960") << 1 << 960 << "680.000";
    QTest::newRow("inch 960") << 2 << 960 << "268.000";
    QTest::newRow("negative") << 0 << -5 << "0.000";
    QTest::newRow("unknown unit") << 3 << 480 << "";
    QTest::newRow("no unit") << -1 << 480 << "";
}

void TestDelayView::formatDelay()
{
    QFETCH(int, unit);
    QFETCH(int, samples);
    QFETCH(QString, text);
    view->setUnit(unit);
    QCOMPARE(view->formatDelay(samples), text);
    QCOMPARE(DelayMath::formatDelay(samples, unit), text);
}

void TestDelayView::unitChangeRewritesFieldsSilently()
{
    setModelDelays({0, 1, 48, 480, 959, 960, 2, 3});
    QSignalSpy sent(view.get(), &DelayView::CommunicationWrite);
    view->setUnit(DelayMath::Cm);
    const QStringList cm{"0.000",   "0.708",   "34.027", "340.272",
                         "679.835", "680.000", "1.417",  "2.126"};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(field(i)->text(), cm.at(i));
    view->setUnit(DelayMath::Inch);
    QCOMPARE(field(4)->text(), QStringLiteral("267.935"));
    view->setUnit(DelayMath::Ms);
    QCOMPARE(field(3)->text(), QStringLiteral("10.008"));
    QCOMPARE(sent.size(), 0);
    QCOMPARE(modelDelays(), Delays({0, 1, 48, 480, 959, 960, 2, 3}));
}

void TestDelayView::typedEdit_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("ch");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");

    QTest::newRow("ms 10") << 0 << 0 << "10" << 480;
    QTest::newRow("ms 19.9") << 0 << 1 << "19.9" << 955;
    QTest::newRow("ms 20 is the maximum") << 0 << 2 << "20" << 960;
    QTest::newRow("ms above the maximum") << 0 << 3 << "25.5" << 960;
    QTest::newRow("ms 0") << 0 << 4 << "0" << 0;
    QTest::newRow("ms three decimals") << 0 << 5 << "0.062" << 2;
    QTest::newRow("ms negative is 0") << 0 << 6 << "-1" << 0;
    QTest::newRow("ms small negative is 0") << 0 << 7 << "-0.5" << 0;
    QTest::newRow("cm 340") << 1 << 0 << "340" << 480;
    QTest::newRow("cm 679.9") << 1 << 1 << "679.9" << 960;
    QTest::newRow("cm 680") << 1 << 2 << "680" << 960;
    QTest::newRow("cm shown text of 959") << 1 << 3 << "679.835" << 959;
    QTest::newRow("cm negative is 0") << 1 << 4 << "-340" << 0;
    QTest::newRow("inch 134") << 2 << 5 << "134" << 480;
    QTest::newRow("inch 267.9") << 2 << 6 << "267.9" << 959;
    QTest::newRow("inch 268") << 2 << 7 << "268" << 960;
    QTest::newRow("inch negative is 0") << 2 << 0 << "-2" << 0;
}

void TestDelayView::typedEdit()
{
    QFETCH(int, unit);
    QFETCH(int, ch);
    QFETCH(QString, typed);
    QFETCH(int, stored);

    setModelDelays(Mixed);
    view->setUnit(unit);
    QSignalSpy sent(view.get(), &DelayView::CommunicationWrite);
    typeInto(ch, typed);
    QCOMPARE(sent.size(), 0);
    QTest::keyClick(field(ch), Qt::Key_Return);

    Delays expected = Mixed;
    expected[ch] = stored;
    QCOMPARE(modelDelays(), expected);
    QCOMPARE(field(ch)->text(), DelayMath::formatDelay(stored, unit));
    // The edit ends with the focus away from the field, and that focus loss sends nothing more.
    QVERIFY(!field(ch)->hasFocus());
    QCoreApplication::processEvents();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).at(0).toByteArray(), QByteArray("\xF0\x75\x8F\x06", 4));
    QCOMPARE(sent.at(0).at(1).toByteArray(), delayFrame(expected));
}

void TestDelayView::onlyTheVerticalPartOfAWheelSteps_data()
{
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<int>("step");
    QTest::newRow("across") << QPoint(120, 0) << 0;
    QTest::newRow("across the other way") << QPoint(-120, 0) << 0;
    QTest::newRow("mostly across, a little down") << QPoint(120, -40) << 0;
    QTest::newRow("mostly across, a little up") << QPoint(-120, 40) << 0;
    QTest::newRow("no movement") << QPoint(0, 0) << 0;
    QTest::newRow("mostly up, a little across") << QPoint(-40, 120) << 1;
    QTest::newRow("mostly down, a little across") << QPoint(40, -120) << -1;
}

// A touchpad or tilt wheel scrolling across a focused delay field stores and sends nothing.
void TestDelayView::onlyTheVerticalPartOfAWheelSteps()
{
    QFETCH(QPoint, angle);
    QFETCH(int, step);
    const int ch = 5;
    setModelDelays(Mixed);
    view->refreshDelayTexts();
    focusField(ch);
    QSignalSpy sent(view.get(), &DelayView::CommunicationWrite);

    deviceWheel(field(ch), angle);

    Delays expected = Mixed;
    expected[ch] += step;
    QCOMPARE(modelDelays(), expected);
    QCOMPARE(field(ch)->text(), DelayMath::formatDelay(expected[ch], view->unit()));
    QCOMPARE(sent.size(), step != 0 ? 1 : 0);
}

void TestDelayView::stepEdit_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("key"); // 0 for a wheel notch
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");

    QTest::newRow("ms wheel up") << 0 << 0 << 120 << 480 << 481;
    QTest::newRow("ms wheel down") << 0 << 0 << -120 << 480 << 479;
    QTest::newRow("cm wheel up") << 1 << 0 << 120 << 100 << 101;
    QTest::newRow("inch wheel down") << 2 << 0 << -120 << 100 << 99;
    QTest::newRow("ms Up") << 0 << int(Qt::Key_Up) << 0 << 10 << 11;
    QTest::newRow("cm Right") << 1 << int(Qt::Key_Right) << 0 << 10 << 11;
    QTest::newRow("inch Down") << 2 << int(Qt::Key_Down) << 0 << 10 << 9;
    QTest::newRow("ms Left") << 0 << int(Qt::Key_Left) << 0 << 10 << 9;
    QTest::newRow("down at 0 stays 0") << 0 << 0 << -120 << 0 << 0;
    QTest::newRow("down at 1 reaches 0") << 1 << int(Qt::Key_Down) << 0 << 1 << 0;
    QTest::newRow("up at 960 stays 960") << 2 << int(Qt::Key_Up) << 0 << 960 << 960;
    QTest::newRow("up at 959 reaches 960") << 0 << 0 << 120 << 959 << 960;
}

void TestDelayView::stepEdit()
{
    QFETCH(int, unit);
    QFETCH(int, key);
    QFETCH(int, delta);
    QFETCH(int, before);
    QFETCH(int, after);

    const int ch = 3;
    Delays start = Mixed;
    start[ch] = before;
    setModelDelays(start);
    view->setUnit(unit);
    focusField(ch);
    const QString textBefore = field(ch)->text();
    QSignalSpy sent(view.get(), &DelayView::CommunicationWrite);

    if (key == 0)
        wheel(field(ch), delta);
    else
        QTest::keyClick(field(ch), Qt::Key(key));

    Delays expected = start;
    expected[ch] = after;
    QCOMPARE(modelDelays(), expected);
    QCOMPARE(field(ch)->text(), DelayMath::formatDelay(after, unit));
    // Even a step that cannot move sends, so the device hears the delays it is shown.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).at(1).toByteArray(), delayFrame(expected));
    // The arrow keys step the delay instead of moving the cursor or editing the text.
    if (before == after)
        QCOMPARE(field(ch)->text(), textBefore);
}

void TestDelayView::leavingAFieldStoresNothing_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("samples");

    // Values whose shown text a one-decimal reading would have turned into another delay.
    QTest::newRow("ms 3") << 0 << 3;
    QTest::newRow("ms 1") << 0 << 1;
    QTest::newRow("ms 480") << 0 << 480;
    QTest::newRow("ms 959") << 0 << 959;
    QTest::newRow("cm 1") << 1 << 1;
    QTest::newRow("cm 959") << 1 << 959;
    QTest::newRow("inch 7") << 2 << 7;
    QTest::newRow("inch 960") << 2 << 960;
}

void TestDelayView::leavingAFieldStoresNothing()
{
    QFETCH(int, unit);
    QFETCH(int, samples);

    Delays start = Mixed;
    start[2] = samples;
    setModelDelays(start);
    view->setUnit(unit);
    const QString shown = field(2)->text();
    QVERIFY(field(2)->hasAcceptableInput());
    QSignalSpy sent(view.get(), &DelayView::CommunicationWrite);

    focusField(2);
    focusField(5);
    focusField(2);
    QTest::keyClick(field(2), Qt::Key_Return);
    focusField(5);

    QCOMPARE(sent.size(), 0);
    QCOMPARE(modelDelays(), start);
    QCOMPARE(field(2)->text(), shown);

    // A real edit left by moving the focus is stored, once.
    typeInto(2, QStringLiteral("1"));
    focusField(5);
    QCoreApplication::processEvents();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(AllData::ChOUT[2].Delay, DelayMath::typedToSamples(1.0, unit));
}

void TestDelayView::textThatIsNoNumberIsUndone_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << "";
    QTest::newRow("minus") << "-";
    QTest::newRow("point") << ".";
}

void TestDelayView::textThatIsNoNumberIsUndone()
{
    QFETCH(QString, typed);
    setModelDelays(Mixed);
    QSignalSpy sent(view.get(), &DelayView::CommunicationWrite);
    typeInto(4, typed);
    QTest::keyClick(field(4), Qt::Key_Return);
    focusField(0);
    QCOMPARE(sent.size(), 0);
    QCOMPARE(modelDelays(), Mixed);
    QCOMPARE(field(4)->text(), DelayMath::formatDelay(Mixed[4], DelayMath::Ms));
}

void TestDelayView::typedValuesReadTheSameUnderAnyLocale()
{
    // A German system writes "12,5" and groups with "."; the fields keep the program's own form.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    view = makeView();
    QVERIFY(view);
    view->setDelayType(DelayView::ParameterDelay);
    setModelDelays(Mixed);
    view->refreshDelayTexts();
    QSignalSpy sent(view.get(), &DelayView::CommunicationWrite);

    typeInto(1, QStringLiteral("12.5"));
    QVERIFY(field(1)->hasAcceptableInput());
    QTest::keyClick(field(1), Qt::Key_Return);
    QCOMPARE(AllData::ChOUT[1].Delay, 600);
    QCOMPARE(field(1)->text(), QStringLiteral("12.510"));
    QCOMPARE(sent.size(), 1);

    // The shown text stays acceptable, so leaving the field keeps the delay.
    focusField(1);
    focusField(0);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(AllData::ChOUT[1].Delay, 600);
}

void TestDelayView::delaysAreNeverCopiedOverLinks_data()
{
    QTest::addColumn<int>("pairLink");
    QTest::addColumn<int>("allLink");
    QTest::addColumn<bool>("typed");

    QTest::newRow("pair link, typed") << 1 << 0 << true;
    QTest::newRow("pair link from CH2, wheel") << 2 << 0 << false;
    QTest::newRow("whole car, typed") << 0 << 1 << true;
    QTest::newRow("whole car and pair, wheel") << 1 << 3 << false;
}

void TestDelayView::delaysAreNeverCopiedOverLinks()
{
    QFETCH(int, pairLink);
    QFETCH(int, allLink);
    QFETCH(bool, typed);

    AllData::PairLink[0] = pairLink;
    AllData::AllLink = allLink;
    setModelDelays(Mixed);
    view->refreshDelayTexts();
    QSignalSpy sent(view.get(), &DelayView::CommunicationWrite);

    if (typed) {
        typeInto(0, QStringLiteral("10"));
        QTest::keyClick(field(0), Qt::Key_Return);
    } else {
        focusField(0);
        wheel(field(0), 120);
    }
    Delays expected = Mixed;
    expected[0] = typed ? 480 : Mixed[0] + 1;
    QCOMPARE(modelDelays(), expected);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).at(1).toByteArray(), delayFrame(expected));
    AllData::PairLink[0] = 0;
    AllData::AllLink = 0;
}

void TestDelayView::delayTypeEnablesFields_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("graphic disables") << 0 << 1 << false;
    QTest::newRow("parameter enables") << 1 << 0 << true;
    QTest::newRow("other keeps enabled") << 0 << 2 << true;
    QTest::newRow("other keeps disabled") << 1 << 2 << false;
    QTest::newRow("none keeps disabled") << 1 << -1 << false;
}

void TestDelayView::delayTypeEnablesFields()
{
    QFETCH(int, start);
    QFETCH(int, mode);
    QFETCH(bool, enabled);
    view->setDelayType(start);
    view->setDelayType(mode);
    QCOMPARE(view->delayMode(), mode);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(field(i)->isEnabled(), enabled);
}

void TestDelayView::carLayout()
{
    const DelayMath::CarLayout &l = view->carLayout();
    QCOMPARE(l.carRect(), QRect(50, 5, 240, 440));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(l.speakerPoint(i), Speaker[i]);
    const QPoint fields[8] = {{0, 45},  {305, 45},  {0, 235},   {305, 235},
                              {0, 425}, {305, 425}, {105, 470}, {205, 470}};
    // The right-hand fields are pulled left just enough to show the longest text, "20.000".
    const int room = field(0)->fontMetrics().horizontalAdvance(QStringLiteral("20.000")) + 6;
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(field(i)->y(), fields[i].y());
        QCOMPARE(field(i)->x(), qMin(fields[i].x(), ViewW - room));
        QCOMPARE(field(i)->width(), ViewW / 3);
    }
    QCOMPARE(view->listenerPos(), Centre);
    QCOMPARE(view->totalLength(), std::hypot(255.0, 415.0));

    // A wider view centres the car and moves the left fields 70 px left of it.
    const auto wide = DelayMath::CarLayout::fit(QSize(600, 495), QSize(240, 440));
    QCOMPARE(wide.carRect(), QRect(180, 5, 240, 440));
    QCOMPARE(wide.fieldTopLeft(0, 50), QPoint(110, 45));
    QCOMPARE(wide.fieldTopLeft(1, 50), QPoint(435, 45));
    // In a narrow view a right-hand field is pulled left until its text fits.
    const auto narrow = DelayMath::CarLayout::fit(QSize(199, 217), QSize(240, 440));
    QCOMPARE(narrow.carRect(), QRect(55, 5, 88, 162));
    QCOMPARE(narrow.fieldTopLeft(1, 50), QPoint(149, 45));
    QCOMPARE(narrow.fieldTopLeft(3, 60), QPoint(139, 45 + 51));
    QCOMPARE(narrow.fieldTopLeft(7, 70), QPoint(129, 192));
    QCOMPARE(narrow.fieldTopLeft(0, 60), QPoint(0, 45));
    // A view too low for the picture leaves no car; one with H under 60 overlaps the rows.
    QCOMPARE(DelayMath::CarLayout::fit(QSize(300, 55), QSize(240, 440)).w, 0);
    const auto low = DelayMath::CarLayout::fit(QSize(300, 105), QSize(240, 440));
    QCOMPARE(low.h, 50);
    QCOMPARE(low.speakerPoint(2).y(), 30 - 5);
}

void TestDelayView::listenerDragSetsAllEightDelays()
{
    view->setDelayType(DelayView::GraphicDelay);
    view->setUnit(DelayMath::Cm);
    setModelDelays(Mixed);
    QSignalSpy sent(view.get(), &DelayView::CommunicationWrite);

    drag({Centre, Centre + QPoint(-20, -30), QPoint(120, 150)});

    QCOMPARE(view->listenerPos(), QPoint(120, 150));
    QVERIFY(!view->listenerGrabbed());
    const Delays expected{671, 526, 743, 571, 421, 332, 347, 334};
    QCOMPARE(modelDelays(), expected);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(field(i)->text(), DelayMath::formatDelay(expected[i], DelayMath::Cm));
    // One frame per move, each with all eight delays.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.last().at(0).toByteArray(), QByteArray("\xF0\x75\x8F\x06", 4));
    QCOMPARE(sent.last().at(1).toByteArray(),
             QByteArray::fromHex("f0758f130906029f020e02e7023b01a5014c015b014e84"));
}

void TestDelayView::delaysAtTheScaleEdges()
{
    view->setDelayType(DelayView::GraphicDelay);
    // The pointer on CH1's speaker, left of the car: the listener stops at the car's edge.
    drag({Centre, Speaker[0]});
    QCOMPARE(view->listenerPos(), QPoint(50, 30));
    QCOMPARE(modelDelays(), Delays({931, 458, 585, 334, 211, 59, 90, 69}));

    // A listener exactly on a speaker point gives that speaker the full delay, and one at the
    // far corner leaves CH1 at the scale length: delay 0.
    const auto &l = view->carLayout();
    QCOMPARE(DelayMath::delayFromDistance(0.0, l.scaleLength()), 960);
    QCOMPARE(DelayMath::delayFromDistance(l.scaleLength(), l.scaleLength()), 0);
    QCOMPARE(DelayMath::delayFromDistance(2 * l.scaleLength(), l.scaleLength()), 0);
    drag({Speaker[0] + QPoint(15, 0), QPoint(290, 445)});
    QCOMPARE(view->listenerPos(), QPoint(290, 445));
    QCOMPARE(AllData::ChOUT[0].Delay, 0);
}

void TestDelayView::dragIsConfinedByThePointer()
{
    view->setDelayType(DelayView::GraphicDelay);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, Centre + QPoint(10, 0));
    QVERIFY(view->listenerGrabbed());
    // Left of the car the listener sits on its left edge, whatever the pointer does there.
    QTest::mouseMove(view.get(), QPoint(10, 300));
    QCOMPARE(view->listenerPos(), QPoint(50, 300));
    QTest::mouseMove(view.get(), QPoint(20, 320));
    QCOMPARE(view->listenerPos(), QPoint(50, 320));
    // Back over the car it follows the pointer by its moves again.
    QTest::mouseMove(view.get(), QPoint(100, 320));
    QCOMPARE(view->listenerPos(), QPoint(130, 320));
    // Below the car: the bottom edge.
    QTest::mouseMove(view.get(), QPoint(100, 480));
    QCOMPARE(view->listenerPos(), QPoint(130, 445));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 480));
    QVERIFY(!view->listenerGrabbed());
}

void TestDelayView::scaleDoesNotDependOnResizeHistory()
{
    view->setDelayType(DelayView::GraphicDelay);
    drag({Centre, QPoint(120, 150)});
    const Delays first = modelDelays();

    // Maximised and back: the same listener position must give the same delays.
    view->resize(900, 1000);
    QTest::qWait(20);
    QVERIFY(view->totalLength() != std::hypot(255.0, 415.0));
    view->resize(ViewW, ViewH);
    QTest::qWait(20);
    QCOMPARE(view->totalLength(), std::hypot(255.0, 415.0));
    QCOMPARE(view->listenerPos(), Centre);
    setModelDelays(Mixed);
    drag({Centre, QPoint(120, 150)});
    QCOMPARE(modelDelays(), first);

    // The first resize, before anything was painted, measures from CH1 as well.
    DelayView hidden;
    hidden.resize(ViewW, ViewH);
    QCoreApplication::sendPostedEvents();
    hidden.setAttribute(Qt::WA_DontShowOnScreen);
    hidden.show();
    QCOMPARE(hidden.totalLength(), std::hypot(255.0, 415.0));
}

void TestDelayView::pressOnSpeakerSelectsChannel_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("parameter delay") << 0;
    QTest::newRow("graphic delay") << 1;
}

void TestDelayView::pressOnSpeakerSelectsChannel()
{
    QFETCH(int, mode);
    view->setDelayType(mode);
    // The icons' upper left quarters: the listener's lines start at the icon centres and run
    // right or down from CH1 and CH3.
    const QRect ch1Icon(Speaker[0] - QPoint(15, 15), QSize(12, 12));
    const QRect ch3Icon(Speaker[2] - QPoint(15, 15), QSize(12, 12));
    const QImage before = view->grab().toImage();
    QVERIFY(before.copy(ch1Icon) != before.copy(ch3Icon));

    QSignalSpy selected(view.get(), &DelayView::selectCH);
    QSignalSpy sent(view.get(), &DelayView::CommunicationWrite);
    // 15 px off in both directions still hits; the listener is far away.
    QTest::mouseClick(view.get(), Qt::RightButton, Qt::NoModifier, Speaker[2] + QPoint(15, -15));
    QCOMPARE(AllData::CurrentCH, 2);
    QCOMPARE(view->selectedChannel(), 2);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(sent.size(), 0);
    QVERIFY(!view->listenerGrabbed());
    QTRY_VERIFY(view->grab().toImage().copy(ch3Icon) == before.copy(ch1Icon));
    const QImage after = view->grab().toImage();
    QCOMPARE(after.copy(ch1Icon), before.copy(ch3Icon));

    // 16 px off misses.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Speaker[0] + QPoint(16, 0));
    QCOMPARE(selected.size(), 1);
    QCOMPARE(AllData::CurrentCH, 2);

    // A selection made elsewhere moves the highlight without a signal.
    AllData::CurrentCH = 0;
    view->setCurrentSelect();
    QCOMPARE(view->selectedChannel(), 0);
    QTRY_VERIFY(view->grab().toImage().copy(ch1Icon) == before.copy(ch1Icon));
    QCOMPARE(selected.size(), 1);
}

void TestDelayView::hiddenListenerCannotBeTaken()
{
    setModelDelays(Mixed);
    QSignalSpy sent(view.get(), &DelayView::CommunicationWrite);
    drag({Centre, QPoint(120, 150)});
    QVERIFY(!view->listenerGrabbed());
    QCOMPARE(view->listenerPos(), Centre);
    QCOMPARE(sent.size(), 0);
    QCOMPARE(modelDelays(), Mixed);
}

void TestDelayView::listenerFromDelays()
{
    // All delays 0: half way between CH1 and CH2, and between CH1 and CH3.
    QSignalSpy sent(view.get(), &DelayView::CommunicationWrite);
    view->calcListenerFromDelays();
    QCOMPARE(view->listenerPos(), QPoint(170, 125));
    view->resetListener();
    QCOMPARE(view->listenerPos(), Centre);

    // The delays a drag set place the listener back where it was dropped.
    view->setDelayType(DelayView::GraphicDelay);
    drag({Centre, QPoint(120, 150)});
    view->resetListener();
    view->calcListenerFromDelays();
    QVERIFY2(
        (view->listenerPos() - QPoint(120, 150)).manhattanLength() <= 2,
        qPrintable(
            QStringLiteral("%1,%2").arg(view->listenerPos().x()).arg(view->listenerPos().y())));

    // CH1 at the full delay puts the listener on it, held on the car.
    setModelDelays({960, 428, 586, 310, 212, 42, 83, 60});
    view->calcListenerFromDelays();
    QCOMPARE(view->listenerPos(), QPoint(50, 30));
    QCOMPARE(sent.size(), 1);
}

void TestDelayView::againstSimulatedAmplifier()
{
    SimLink link;
    QVERIFY(link.open(SimLink::Net));
    connect(view.get(), SIGNAL(CommunicationWrite(QByteArray, QByteArray)), link.worker(),
            SLOT(WriteData(QByteArray, QByteArray)));
    auto deviceDelays = [&link] {
        Delays d{};
        for (int i = 0; i < 8; ++i)
            d[i] = link.sim().state().current.channels[i].delay;
        return d;
    };

    view->setDelayType(DelayView::GraphicDelay);
    drag({Centre, QPoint(150, 200), QPoint(140, 180), QPoint(120, 150)});
    QVERIFY(link.settle());
    const Delays dragged{671, 526, 743, 571, 421, 332, 347, 334};
    QCOMPARE(deviceDelays(), dragged);
    QCOMPARE(lastDelayFrame(link.frames()),
             QByteArray::fromHex("f0758f130906029f020e02e7023b01a5014c015b014e84"));

    view->setDelayType(DelayView::ParameterDelay);
    view->setUnit(DelayMath::Inch);
    typeInto(6, QStringLiteral("134"));
    QTest::keyClick(field(6), Qt::Key_Return);
    focusField(7);
    wheel(field(7), -120);
    QVERIFY(link.settle());
    Delays expected = dragged;
    expected[6] = 480;
    expected[7] = 333;
    QCOMPARE(deviceDelays(), expected);
    QCOMPARE(modelDelays(), expected);
    link.close();
}

QTEST_MAIN(TestDelayView)
#include "tst_delayview.moc"
