// The channel strips: every edit path with its exact frame and the mirrored edits on the linked
// channels, channel selection, switching links on (the copy, and the other views following it),
// refreshes that send nothing, typed volumes, texts, and one run against the simulated amplifier
// through the real link.

#include "../share/modelfixture.h"
#include "sendfixture.h"

#include "alldata.h"
#include "ctouchviewpeq.h"
#include "itemdelegate.h"
#include "simlink.h"
#include "view_channel.h"
#include "view_eqstaus.h"
#include "wheelinput.h"
#include "widgetlookup.h"

#include <QApplication>
#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

namespace {

// An expected column with the same value for all the channels, mostly eight(0) where a row leaves
// mutes or phases alone.
QList<int> eight(int v)
{
    return QList<int>(AllData::ChannelCount, v);
}

// Counts the wheel events a widget is handed, for as long as it lives.
class WheelCounter : public QObject
{
public:
    // The filter is installed on the watched widget without taking ownership of it. Destroying the
    // counter removes the filter again.
    WheelCounter(QWidget *watched, int *count) : count(count) { watched->installEventFilter(this); }

protected:
    // Returning false lets the event go on to the widget, so counting does not alter what the
    // wheel does.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel)
            ++*count;
        return false;
    }

private:
    // Points to the caller's variable, which must live longer than the counter. Declaring the
    // variable first in the same scope ensures that.
    int *count;
};

} // namespace

// Each test, and each data row, gets a new window and view from init() and loses them in
// cleanup(), so no widget state carries over.
class tst_View_Channel : public QObject
{
    Q_OBJECT

private:
    // Owns the curve and the view as child widgets. The two plain pointers below dangle from
    // cleanup() until the next makeView().
    std::unique_ptr<QWidget> window;
    CTouchViewPEQ *curve = nullptr;
    View_Channel *view = nullptr;

    template <typename T> T *child(const QString &name) const { return namedChild<T>(view, name); }
    // In these helpers n counts channels from 0 while the object names count from 1, so n = 2
    // finds "verticalSlider_CH3_Vol". A negative n stands for the master strip.
    QSlider *slider(int n) const
    {
        return child<QSlider>(n < 0 ? QStringLiteral("verticalSlider_Main_Vol")
                                    : QStringLiteral("verticalSlider_CH%1_Vol").arg(n + 1));
    }
    QLineEdit *edit(int n) const
    {
        return child<QLineEdit>(n < 0 ? QStringLiteral("LineEdit_Main_Vol")
                                      : QStringLiteral("LineEdit_CH%1_Vol").arg(n + 1));
    }
    QPushButton *muteButton(int n) const
    {
        return child<QPushButton>(n < 0 ? QStringLiteral("pushButton_Main_Mute")
                                        : QStringLiteral("pushButton_CH%1_Mute").arg(n + 1));
    }
    // There is no master phase button, so n must be a channel here.
    QPushButton *phaseButton(int n) const
    {
        return child<QPushButton>(QStringLiteral("pushButton_CH%1_Phase").arg(n + 1));
    }
    QToolButton *selectButton(int n) const
    {
        return child<QToolButton>(QStringLiteral("toolButton_CH%1").arg(n + 1));
    }
    // p counts the pairs from 0. For p = 2 the two numbers are 2 * 2 + 1 and 2 * 2 + 2, which
    // gives "comboBox_CH5_CH6_Link".
    QComboBox *pairCombo(int p) const
    {
        return child<QComboBox>(
            QStringLiteral("comboBox_CH%1_CH%2_Link").arg(2 * p + 1).arg(2 * p + 2));
    }
    QLabel *pairLabel(int p) const
    {
        return child<QLabel>(QStringLiteral("label_Link_CH%1_CH%2").arg(2 * p + 1).arg(2 * p + 2));
    }

    // Goes through real key events rather than setText(), because only typing makes the field
    // count as edited. Return then ends the edit.
    void typeVolume(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        // Without this the digits would be added to the old number instead of replacing it.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // 120 units are one notch of an ordinary wheel, and positive is away from the user, which
    // raises a slider.
    static void wheelUp(QWidget *w) { deviceWheel(w, QPoint(0, 120)); }

    // One notch down over the middle of target, delivered as the window system delivers one:
    // spontaneous, so the application first gives the focus by the widgets' focus policies and
    // hands an ignored event on to the parents itself.
    static void systemNotchDown(QWidget *target)
    {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // As QTest sends its spontaneous input: sendEvent() would mark the event as the program's.
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(target, &event);
    }

    // Everything a wheel over the strips could change.
    static QList<int> wheelState()
    {
        // Six master and link values followed by three for each channel. Gain stands for the
        // settings a link copies, and comparing two such lists shows whether anything moved.
        QList<int> s{AllData::MainVol, AllData::AllLink};
        for (int p = 0; p < 4; ++p)
            s << AllData::PairLink[p];
        for (const ChannelRecord &rec : AllData::ChOUT)
            s << rec.Vol << rec.Gain[0] << rec.Delay;
        return s;
    }

    // The widget a wheel test turns the wheel over, by the name its rows give it.
    QWidget *wheelTarget(const QString &name) const
    {
        // Builds the row names from the pair index, so "CH3,CH4 link" belongs to p = 1. An unknown
        // name gives null, which the tests check before using the result.
        for (int p = 0; p < 4; ++p) {
            if (name == QStringLiteral("CH%1,CH%2 link").arg(2 * p + 1).arg(2 * p + 2))
                return pairCombo(p);
        }
        if (name == "whole-car link")
            return child<QComboBox>(QStringLiteral("comboBox_All_Link"));
        if (name == "CH3 volume")
            return slider(2);
        if (name == "master volume")
            return slider(-1);
        if (name == "CH3 volume field")
            return edit(2);
        if (name == "master volume field")
            return edit(-1);
        return nullptr;
    }

    // Every strip shows the model: slider (at most 80), number, mute and phase images.
    void verifyStripsShowModel()
    {
        // A failing comparison returns from this helper only. The calling test is marked as failed
        // but runs on to its next statement.
        for (int n = 0; n < AllData::ChannelCount; ++n) {
            const ChannelRecord &rec = AllData::ChOUT[n];
            // The number field has no such limit: a record holding 95 reads "95" while its slider
            // stands at 80.
            QCOMPARE(slider(n)->value(), qMin(int(rec.Vol), 80));
            QCOMPARE(edit(n)->text(), QString::number(rec.Vol));
            QCOMPARE(muteButton(n)->styleSheet().contains(QLatin1String("mute2.png")),
                     rec.Mute != 0);
            QCOMPARE(phaseButton(n)->styleSheet().contains(QLatin1String("phase1.png")),
                     rec.Phase != 0);
        }
        // The master is compared without a limit, so the tests keep MainVol within 0..80.
        QCOMPARE(slider(-1)->value(), AllData::MainVol);
        QCOMPARE(edit(-1)->text(), QString::number(AllData::MainVol));
        QCOMPARE(muteButton(-1)->styleSheet().contains(QLatin1String("mute2.png")),
                 AllData::MainMute != 0);
    }

    // Also used a second time within a test to build the view under other conditions. The
    // assignment to window then deletes the earlier window with its curve and view.
    void makeView()
    {
        window = std::make_unique<QWidget>();
        curve = new CTouchViewPEQ(window.get());
        curve->setGeometry(0, 0, 1045, 395);
        view = new View_Channel(curve, window.get());
        view->setGeometry(0, 400, 1250, 260);
        window->resize(1250, 660);
        window->show();
        window->activateWindow();
        // Typing and wheel tests depend on the focus, which needs an active window. A failure here
        // leaves this function only, not the test that called it.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }

    void init()
    {
        // The model is prepared before the view is built. Volumes of 40 to 47 differ on each
        // channel, so a copied value tells which channel it came from.
        resetModel();
        for (int n = 0; n < AllData::ChannelCount; ++n)
            AllData::ChOUT[n].Vol = 40 + n;
        makeView();
    }

    void cleanup() { window.reset(); }

    void editsSendOneFrameAndMirror_data()
    {
        // The action, with its argument after a colon where it has one: "type:07" types 07,
        // "pair:2" picks row 2 of a pair's link box.
        QTest::addColumn<QString>("path");
        // A channel from 0 or -1 for the master, but the pair's index for "pair". The "all" action
        // does not use it.
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<int>>("pairLinks");
        QTest::addColumn<int>("allLink");
        QTest::addColumn<int>("flag");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QList<int>>("vols");
        QTest::addColumn<QList<int>>("mutes");
        QTest::addColumn<QList<int>>("phases");

        const QList<int> none{0, 0, 0, 0};
        const QList<int> start{40, 41, 42, 43, 44, 45, 46, 47};
        // CH1 goes from 40 to 41, which is 29 in hex. The payload "000429" is channel 00, command
        // 04, value 29.
        QTest::newRow("slider key, CH1")
            << "key" << 0 << none << 0 << 0x04 << QByteArray("000429")
            << QList<int>{41, 41, 42, 43, 44, 45, 46, 47} << eight(0) << eight(0);
        // CH6 steps from 45 to 46 and CH5 takes the 46 as well, not a step of its own from 44.
        // Only CH6 has a frame.
        QTest::newRow("slider wheel, CH6 linked with CH5")
            << "wheel" << 5 << QList<int>{0, 0, 1, 0} << 0 << 0x04 << QByteArray("05042e")
            << QList<int>{40, 41, 42, 43, 46, 46, 46, 47} << eight(0) << eight(0);
        // The whole-car link joins CH1 to CH4, whichever of them it is based on: an edit on CH4
        // reaches the other three although the link names CH2.
        QTest::newRow("slider key, CH4 under the whole-car link on CH2")
            << "key" << 3 << none << 2 << 0x04 << QByteArray("03042c")
            << QList<int>{44, 44, 44, 44, 44, 45, 46, 47} << eight(0) << eight(0);
        // CH5 to CH8 are outside the whole-car link, so only CH6 changes.
        QTest::newRow("slider key, CH6 ignores the whole-car link")
            << "key" << 5 << none << 1 << 0x04 << QByteArray("05042e")
            << QList<int>{40, 41, 42, 43, 44, 46, 46, 47} << eight(0) << eight(0);
        // The leading zero is accepted and dropped: the model gets 7 and the field then shows "7".
        QTest::newRow("typed 07, CH2")
            << "type:07" << 1 << none << 0 << 0x04 << QByteArray("010407")
            << QList<int>{40, 7, 42, 43, 44, 45, 46, 47} << eight(0) << eight(0);
        // The pair is based on CH4, yet an edit on CH3 is mirrored to CH4. The base decides the
        // direction of the copy at switching on, not that of later edits.
        QTest::newRow("typed 80, CH3 linked with CH4")
            << "type:80" << 2 << QList<int>{0, 2, 0, 0} << 0 << 0x04 << QByteArray("020450")
            << QList<int>{40, 41, 80, 80, 44, 45, 46, 47} << eight(0) << eight(0);
        // On is stored as 127, which is 7f in the frame and in the expected list.
        QTest::newRow("mute, CH3 linked with CH4")
            << "mute" << 2 << QList<int>{0, 1, 0, 0} << 0 << 0x05 << QByteArray("02057f") << start
            << QList<int>{0, 0, 127, 127, 0, 0, 0, 0} << eight(0);
        QTest::newRow("mute, CH1 under the whole-car link")
            << "mute" << 0 << none << 4 << 0x05 << QByteArray("00057f") << start
            << QList<int>{127, 127, 127, 127, 0, 0, 0, 0} << eight(0);
        QTest::newRow("mute, CH5 ignores the whole-car link")
            << "mute" << 4 << none << 1 << 0x05 << QByteArray("04057f") << start
            << QList<int>{0, 0, 0, 0, 127, 0, 0, 0} << eight(0);
        // Both kinds of link are on and would cover CH3, yet the phase of CH3 alone changes.
        QTest::newRow("phase is never mirrored")
            << "phase" << 2 << QList<int>{0, 1, 0, 0} << 1 << 0x06 << QByteArray("02067f") << start
            << eight(0) << QList<int>{0, 0, 127, 0, 0, 0, 0, 0};
        QTest::newRow("master mute") << "mute" << -1 << none << 0 << 0x02 << QByteArray("09027f")
                                     << start << eight(0) << eight(0);
        // The model starts with a master volume of 50, so one step down sends 49, hex 31. All
        // links are on to show that the master never spreads to the channels.
        QTest::newRow("master slider key") << "keydown" << -1 << QList<int>{1, 1, 1, 1} << 1 << 0x01
                                           << QByteArray("090131") << start << eight(0) << eight(0);
        QTest::newRow("master typed 12") << "type:12" << -1 << none << 0 << 0x01
                                         << QByteArray("09010c") << start << eight(0) << eight(0);
        // The frame names the pair, 03 for the third, and the chosen row 02. The partner's copied
        // volume, 45 on CH5, shows in the model but gets no frame.
        QTest::newRow("pair link CH5/CH6 based on CH6")
            << "pair:2" << 2 << none << 0 << 0x03 << QByteArray("080302")
            << QList<int>{40, 41, 42, 43, 45, 45, 46, 47} << eight(0) << eight(0);
        QTest::newRow("pair link CH1/CH2 based on CH1")
            << "pair:1" << 0 << none << 0 << 0x01 << QByteArray("080101")
            << QList<int>{40, 40, 42, 43, 44, 45, 46, 47} << eight(0) << eight(0);
        // Starts from a link that is on, since setting a combo box to the row it already has would
        // signal nothing.
        QTest::newRow("pair link CH7/CH8 off copies nothing back")
            << "pair:0" << 3 << QList<int>{0, 0, 0, 2} << 0 << 0x04 << QByteArray("080400") << start
            << eight(0) << eight(0);
        // CH1 to CH4 all take CH3's 42, again with a single frame that holds only the chosen row.
        QTest::newRow("whole-car link based on CH3")
            << "all:3" << -1 << none << 0 << 0x05 << QByteArray("080503")
            << QList<int>{42, 42, 42, 42, 44, 45, 46, 47} << eight(0) << eight(0);
        QTest::newRow("whole-car link off")
            << "all:0" << -1 << none << 3 << 0x05 << QByteArray("080500") << start << eight(0)
            << eight(0);
    }

    void editsSendOneFrameAndMirror()
    {
        QFETCH(QString, path);
        QFETCH(int, target);
        QFETCH(QList<int>, pairLinks);
        QFETCH(int, allLink);
        QFETCH(int, flag);
        QFETCH(QByteArray, payload);
        QFETCH(QList<int>, vols);
        QFETCH(QList<int>, mutes);
        QFETCH(QList<int>, phases);
        // The links go into the model directly and the view is refreshed from it, so that the
        // starting state causes neither a copy nor a send that the test would count.
        for (int p = 0; p < 4; ++p)
            AllData::PairLink[p] = pairLinks.at(p);
        AllData::AllLink = allLink;
        view->updataChannel();
        QSignalSpy spy(view, &View_Channel::CommunicationWrite);
        QSignalSpy selections(view, &View_Channel::selectCH);

        // Splits at the first colon. With no colon the argument is empty.
        const QString how = path.section(':', 0, 0);
        const QString arg = path.section(':', 1);
        if (how == "key" || how == "keydown") {
            slider(target)->setFocus();
            // Up and Down move a slider by one step whatever its pixel size, so the expected value
            // does not depend on the layout.
            QTest::keyClick(slider(target), how == "key" ? Qt::Key_Up : Qt::Key_Down);
        } else if (how == "wheel") {
            wheelUp(slider(target));
        } else if (how == "type") {
            typeVolume(edit(target), arg);
        } else if (how == "mute") {
            QTest::mouseClick(muteButton(target), Qt::LeftButton);
        } else if (how == "phase") {
            QTest::mouseClick(phaseButton(target), Qt::LeftButton);
        } else if (how == "pair") {
            // Stands for the user's choice: the view reacts to the changed row exactly as it would
            // to a pick from the list.
            pairCombo(target)->setCurrentIndex(arg.toInt());
        } else if (how == "all") {
            child<QComboBox>("comboBox_All_Link")->setCurrentIndex(arg.toInt());
        }

        // Compares the full list of sends, so an extra frame for a mirrored partner fails as
        // surely as a wrong one.
        QCOMPARE(sends(spy), (QList<Send>{{deviceFlag(flag), deviceFrame(payload)}}));
        QList<int> vol, mute, phase;
        for (const ChannelRecord &rec : AllData::ChOUT) {
            vol << rec.Vol;
            mute << rec.Mute;
            phase << rec.Phase;
        }
        // The model is checked on all the channels, which also shows that those outside the link
        // stayed as they were.
        QCOMPARE(vol, vols);
        QCOMPARE(mute, mutes);
        QCOMPARE(phase, phases);
        verifyStripsShowModel();
        // Only a link switched on, which copies, asks the other views to follow.
        QCOMPARE(selections.count(), (how == "pair" || how == "all") && arg != "0" ? 1 : 0);
    }

    void onlyTheVerticalPartOfAWheelSteps_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("steps"); // whether a vertical wheel edits it
        QTest::newRow("CH3 volume") << "CH3 volume" << true;
        QTest::newRow("master volume") << "master volume" << true;
        QTest::newRow("CH3,CH4 link") << "CH3,CH4 link" << true;
        QTest::newRow("whole-car link") << "whole-car link" << true;
        // The number fields have no wheel handling.
        QTest::newRow("CH3 volume field") << "CH3 volume field" << false;
        QTest::newRow("master volume field") << "master volume field" << false;
    }

    // A sideways scroll (a touchpad, a tilt wheel) over a volume or a link changes nothing and
    // sends nothing, whatever vertical part it carries; a mostly vertical one still steps.
    void onlyTheVerticalPartOfAWheelSteps()
    {
        // First turns the wheel sideways, expecting silence, then once mostly downwards on the
        // same widget. The second part proves that the widget could have reacted in the first.
        QFETCH(QString, target);
        QFETCH(bool, steps);
        // Starts both link boxes in the middle of their lists, so a step in either direction would
        // be possible and a wrongly taken scroll could not hide at an end.
        AllData::PairLink[1] = 1;
        AllData::AllLink = 2;
        view->updataChannel();
        const QList<int> before = wheelState();
        QSignalSpy spy(view, &View_Channel::CommunicationWrite);

        QWidget *w = wheelTarget(target);
        QVERIFY(w);
        // A link takes the wheel only with the focus.
        if (qobject_cast<QComboBox *>(w)) {
            w->setFocus();
            QVERIFY(w->hasFocus());
        }

        // The last two carry a vertical part of 40, smaller than the 120 across. A view that
        // looked only at the vertical number would step on them.
        for (const QPoint angle :
             {QPoint(120, 0), QPoint(-120, 0), QPoint(120, -40), QPoint(-120, 40)}) {
            deviceWheel(w, angle);
            const QByteArray across =
                "across " + QByteArray::number(angle.x()) + ", " + QByteArray::number(angle.y());
            // The message carries the angle, as the row name alone would not tell which of the
            // four failed.
            QVERIFY2(spy.isEmpty(), across.constData());
            QVERIFY2(wheelState() == before, across.constData());
        }
        verifyStripsShowModel();

        // The same mixture the other way round: 40 across and 120 down counts as vertical and
        // gives one step.
        deviceWheel(w, QPoint(40, -120));
        QCOMPARE(spy.count(), steps ? 1 : 0);
        // Compared with the state from before the sideways turns, which is still valid because
        // each of them was checked to change nothing.
        QCOMPARE(wheelState() != before, steps);
        verifyStripsShowModel();
    }

    void linksTakeTheWheelOnlyWithTheFocus_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("focus"); // how it got the focus, if at all
        QTest::addColumn<bool>("steps");
        // A pair at either end of the row and the whole-car link, each tried without the focus and
        // with it gained in two ways.
        for (const char *target : {"CH1,CH2 link", "CH7,CH8 link", "whole-car link"}) {
            QTest::addRow("%s, unfocused", target) << target << "none" << false;
            QTest::addRow("%s, clicked", target) << target << "click" << true;
            QTest::addRow("%s, reached by Tab", target) << target << "tab" << true;
        }
        // Sliders differ from the link boxes in that they step without having the focus first.
        QTest::newRow("CH3 volume, unfocused") << "CH3 volume"
                                               << "none" << true;
        QTest::newRow("master volume, unfocused") << "master volume"
                                                  << "none" << true;
    }

    // A link switched on copies one channel's whole set-up over its partners: a wheel turned on
    // the way down the window must not do that. Only a link box the user has chosen, by a click
    // or by Tab, steps; any other goes on to the window. The volumes take the wheel as ever.
    void linksTakeTheWheelOnlyWithTheFocus()
    {
        QFETCH(QString, target);
        QFETCH(QString, focus);
        QFETCH(bool, steps);
        // Different values on each channel, so that a copy between any two of them would show in
        // wheelState().
        for (int n = 0; n < AllData::ChannelCount; ++n) {
            AllData::ChOUT[n].Gain[0] = quint8(100 + n);
            AllData::ChOUT[n].Delay = quint16(10 * n);
        }
        view->updataChannel();
        QWidget *w = wheelTarget(target);
        QVERIFY(w);
        // Null for the volume sliders, which is why the check of the chosen row further down is
        // conditional.
        auto *box = qobject_cast<QComboBox *>(w);

        // Something else has the focus to begin with, as it would after an edit elsewhere.
        edit(4)->setFocus();
        QVERIFY(edit(4)->hasFocus());
        if (focus == "click") {
            // A click gives the focus but also opens the list.
            QTest::mouseClick(w, Qt::LeftButton);
            QTRY_VERIFY(box->view()->isVisible());
            // The list has to be closed again: the wheel is meant for the box itself, and the box
            // keeps the focus afterwards.
            box->hidePopup();
            QTRY_VERIFY(!box->view()->isVisible());
        } else if (focus == "tab") {
            // Presses Tab on whichever widget has the focus at that moment. The limit of 200 ends
            // the loop if the chain never reaches the target.
            for (int n = 0; n < 200 && !w->hasFocus(); ++n)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(w->hasFocus(), focus != "none");
        // Taken after the focus has moved, so that only the wheel can account for a difference.
        const QList<int> before = wheelState();
        QSignalSpy spy(view, &View_Channel::CommunicationWrite);
        int reachedParent = 0;
        // Watches the parent to see where the event ends: a widget that takes it stops it there,
        // one that ignores it passes it upwards.
        WheelCounter counter(w->parentWidget(), &reachedParent);

        systemNotchDown(w);

        QCOMPARE(spy.count(), steps ? 1 : 0);
        QCOMPARE(wheelState() != before, steps);
        // A notch down moves to the next row, from 0, no link, to 1, the pair or the car based on
        // CH1.
        if (box)
            QCOMPARE(box->currentIndex(), steps ? 1 : 0);
        // Exactly one event arrives at the parent when the box declines it. None may arrive when
        // it steps, or the window would scroll at the same time.
        QCOMPARE(reachedParent, steps ? 0 : 1);
        verifyStripsShowModel();
    }

    void selectingAChannel()
    {
        // A value that only CH6 has, so the curve's copy can be recognised as that channel's.
        AllData::ChOUT[5].HCutFreq = 1234;
        QSignalSpy spy(view, &View_Channel::CommunicationWrite);
        QSignalSpy selections(view, &View_Channel::selectCH);

        QTest::mouseClick(selectButton(5), Qt::LeftButton);

        QCOMPARE(AllData::CurrentCH, 5);
        for (int n = 0; n < AllData::ChannelCount; ++n) {
            // Only the selected button has a style sheet of its own. Checking all of them also
            // shows that the earlier selection was cleared.
            const QString look = selectButton(n)->styleSheet();
            QCOMPARE(look.isEmpty(), n != 5);
        }
        QVERIFY(selectButton(5)->styleSheet().contains(QLatin1String("rgb(49,49,117)")));
        QVERIFY(
            selectButton(5)->styleSheet().contains(QLatin1String("1px solid rgb(220,220,220)")));
        // The curve works on its own copy of a record, so choosing a channel has to hand it the
        // new one.
        QCOMPARE(curve->channelCopy().HCutFreq, 1234);
        QCOMPARE(selections.count(), 1);
        // Selecting is local to the program, and the amplifier is not told.
        QCOMPARE(spy.count(), 0);
    }

    void linkCombosHaveTheDarkPopup()
    {
        const QList<QComboBox *> boxes = view->findChildren<QComboBox *>();
        // Four pairs and the whole-car link. A further combo box in the view has to be styled
        // alike and counted here.
        QCOMPARE(boxes.size(), 5);
        for (QComboBox *box : boxes) {
            QVERIFY2(dynamic_cast<ItemDelegate *>(box->view()->itemDelegate()),
                     qPrintable(box->objectName()));
            // The list opens in a window of its own, and its half-transparent background shows
            // through only if that window is translucent too.
            QVERIFY(box->view()->window()->testAttribute(Qt::WA_TranslucentBackground));
            QVERIFY(box->view()->styleSheet().contains(QLatin1String("rgba(80, 80, 80,230)")));
        }
    }

    void switchingALinkOnRefreshesTheOtherViews_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<int>("row");
        // The channel copied from, counted from 0, and next to it those that are overwritten. Row
        // 2 of the CH5/CH6 box means source 5 and copy 4.
        QTest::addColumn<int>("source");
        QTest::addColumn<QList<int>>("copies");

        QTest::newRow("CH2 based on CH1") << "comboBox_CH1_CH2_Link" << 1 << 0 << QList<int>{1};
        QTest::newRow("CH5 based on CH6") << "comboBox_CH5_CH6_Link" << 2 << 5 << QList<int>{4};
        QTest::newRow("CH1, CH2, CH4 based on CH3")
            << "comboBox_All_Link" << 3 << 2 << QList<int>{0, 1, 3};
    }

    void switchingALinkOnRefreshesTheOtherViews()
    {
        QFETCH(QString, combo);
        QFETCH(int, row);
        QFETCH(int, source);
        QFETCH(QList<int>, copies);
        // The EQ status bar follows the selection as the main window wires it. Built first: its
        // construction switches the frequency mode and rewrites every crossover.
        View_EQStaus bar(curve);
        for (int n = 0; n < AllData::ChannelCount; ++n) {
            ChannelRecord &rec = AllData::ChOUT[n];
            // The settings follow different patterns so that each copy differs from its source in
            // several. Only the source has bypass off, which makes the copy visible on the status
            // bar.
            rec.Mute = n % 2 ? AllData::On : 0;
            rec.ByPass = n == source ? 0 : AllData::On;
            rec.Gain[3] = quint8(100 + n);
            rec.LCutFreq = 10 * n;
            rec.Phase = n % 3 ? AllData::On : 0;
            rec.Delay = 7 * n;
        }
        // A snapshot of all the records, since the copy overwrites the model that the results are
        // compared with.
        ChannelRecord before[AllData::ChannelCount];
        std::copy(std::begin(AllData::ChOUT), std::end(AllData::ChOUT), before);
        // Selects one of the channels about to be overwritten, so the other views are showing data
        // that becomes stale unless they follow.
        AllData::CurrentCH = copies.first();
        view->updataChannel();

        bar.refreshButtons();
        // Confirms the starting point: the bypass button is lit for the selected channel, so
        // finding it unlit later means it was refreshed.
        QVERIFY(!bar.findChild<QToolButton *>("toolButton_ByPass")->styleSheet().isEmpty());
        connect(view, &View_Channel::selectCH, &bar, &View_EQStaus::refreshButtons);
        // No volume is negative, so -1 would show that the selection was never announced. The slot
        // notes the volume at the very moment of the signal.
        int volAtSelection = -1;
        connect(view, &View_Channel::selectCH, this,
                [&] { volAtSelection = AllData::ChOUT[AllData::CurrentCH].Vol; });
        QSignalSpy spy(view, &View_Channel::CommunicationWrite);

        child<QComboBox>(combo)->setCurrentIndex(row);

        // Copying a whole channel still makes one frame, the one for the link.
        QCOMPARE(spy.count(), 1);
        for (int n = 0; n < AllData::ChannelCount; ++n) {
            const ChannelRecord &rec = AllData::ChOUT[n];
            const ChannelRecord &was = before[n];
            const ChannelRecord &src = before[source];
            const bool copied = copies.contains(n);
            // Volume, mute, bypass, gain and crossover come from the source. Phase and delay stay
            // with their channel, and channels outside the link must equal the snapshot entirely.
            QCOMPARE(rec.Vol, copied ? src.Vol : was.Vol);
            QCOMPARE(rec.Mute, copied ? src.Mute : was.Mute);
            QCOMPARE(rec.ByPass, copied ? src.ByPass : was.ByPass);
            QCOMPARE(rec.Gain[3], copied ? src.Gain[3] : was.Gain[3]);
            QCOMPARE(rec.LCutFreq, copied ? src.LCutFreq : was.LCutFreq);
            QCOMPARE(rec.Phase, was.Phase);
            QCOMPARE(rec.Delay, was.Delay);
        }
        // The selection is announced after the copy, and the curve and the status bar show it.
        QCOMPARE(volAtSelection, before[source].Vol);
        QCOMPARE(curve->channelCopy().Gain[3], before[source].Gain[3]);
        QCOMPARE(curve->channelCopy().LCutFreq, before[source].LCutFreq);
        // Unlit now, because the source's bypass was off and the bar read the copied record.
        QVERIFY(bar.findChild<QToolButton *>("toolButton_ByPass")->styleSheet().isEmpty());
        verifyStripsShowModel();
        // Dividing by two turns the source channel into its pair: 5 / 2 is 2, the CH5/CH6 label.
        const QLabel *label = combo == "comboBox_All_Link" ? child<QLabel>("label_Link_All_Link")
                                                           : pairLabel(source / 2);
        QVERIFY(label->styleSheet().contains(QLatin1String("rgb(255,127,39)")));
    }

    void refreshesSendNothing()
    {
        // Writes the state past the view, as data arriving from the amplifier would, with values
        // that move each kind of control during the refresh.
        AllData::PairLink[1] = 2;
        AllData::AllLink = 4;
        // Above the slider's top: the slider stops at 80, and that correction must neither be sent
        // nor written back over the 95.
        AllData::ChOUT[6].Vol = 95;
        AllData::ChOUT[2].Mute = AllData::On;
        AllData::MainVol = 12;
        AllData::MainMute = AllData::On;
        QSignalSpy spy(view, &View_Channel::CommunicationWrite);
        QSignalSpy selections(view, &View_Channel::selectCH);

        view->updataChannel();
        view->translateUI();

        // If a refresh counted as an edit, showing what the amplifier holds would send it back,
        // and a refreshed link would start a copy.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(selections.count(), 0);
        verifyStripsShowModel();
        QCOMPARE(edit(6)->text(), QStringLiteral("95"));
        QCOMPARE(slider(6)->value(), 80);
        // The link boxes must still show the model's rows after translateUI() has renewed their
        // texts.
        QCOMPARE(pairCombo(1)->currentIndex(), 2);
        QCOMPARE(child<QComboBox>("comboBox_All_Link")->currentIndex(), 4);
        QVERIFY(pairLabel(1)->styleSheet().contains(QLatin1String("rgb(255,127,39)")));
        // A pair without a link keeps an empty style, so the highlight belongs to the links that
        // are on and not to labels in general.
        QVERIFY(pairLabel(0)->styleSheet().isEmpty());
        QVERIFY(child<QLabel>("label_Link_All_Link")
                    ->styleSheet()
                    .contains(QLatin1String("rgb(255,127,39)")));

        // Switching a link off clears its label only.
        pairCombo(1)->setCurrentIndex(0);
        QVERIFY(pairLabel(1)->styleSheet().isEmpty());
        QVERIFY(!child<QLabel>("label_Link_All_Link")->styleSheet().isEmpty());
    }

    void typedVolumeActsOnlyOnARealEdit()
    {
        QSignalSpy spy(view, &View_Channel::CommunicationWrite);
        QLineEdit *field = edit(1);

        // Return and focus changes on an untouched field are no edit.
        field->setFocus();
        // Return without typing must not send the value already held.
        QTest::keyClick(field, Qt::Key_Return);
        edit(2)->setFocus();
        QCOMPARE(spy.count(), 0);

        // One edit sends once, although it also takes the focus away.
        typeVolume(field, QStringLiteral("33"));
        QCOMPARE(spy.count(), 1);
        // An accepted Return gives up the focus, which is itself a way to end an edit, so one
        // typed value could otherwise be sent twice.
        QVERIFY(!field->hasFocus());
        field->setFocus();
        edit(2)->setFocus();
        // keyClick() delivers to the field even without the focus, so this is one more Return with
        // nothing new typed.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(AllData::ChOUT[1].Vol, 33);

        // Digits only, in the C locale whatever the system's: no separator makes a volume.
        auto *validator = qobject_cast<const QIntValidator *>(field->validator());
        QVERIFY(validator);
        // The master field uses the same validator object as the channels, so the limits below
        // hold for it too.
        QCOMPARE(edit(-1)->validator(), validator);
        QCOMPARE(validator->bottom(), 0);
        QCOMPARE(validator->top(), 80);
        // By value, not by reference to const, because validate() may change the text it is given.
        for (QString text : {QStringLiteral("1,0"), QStringLiteral("1.0"), QStringLiteral("8 0")}) {
            int pos = 0;
            // Intermediate is as good as Invalid here: what matters is that such a text cannot
            // pass as finished.
            QVERIFY2(validator->validate(text, pos) != QValidator::Acceptable, qPrintable(text));
        }
        int pos = 0;
        QString digits = QStringLiteral("07");
        QCOMPARE(validator->validate(digits, pos), QValidator::Acceptable);
    }

    void groupSeparatorsRejectedOnAGermanSystem()
    {
        // Holds the default locale from before the change, to be put back below.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The view has to be built anew because a validator takes the default locale at its
        // construction. The view from init() had the old one.
        makeView();
        // Restored before anything is checked, so that a failing comparison cannot leave the
        // German locale to the tests that follow.
        QLocale::setDefault(previous);
        QSignalSpy spy(view, &View_Channel::CommunicationWrite);
        // In German the dot separates thousands, so reading the text by the system's locale could
        // make a 10 of it.
        typeVolume(edit(0), QStringLiteral("1.0"));
        // The dot makes no volume: the field shows the one CH1 has, never 1, 10 or 1000.
        QCOMPARE(edit(0)->text(), QStringLiteral("40"));
        QCOMPARE(AllData::ChOUT[0].Vol, 40);
        QCOMPARE(sends(spy), QList<Send>());
    }

    void textsFollowTheLanguageAndTheFrequencyMode_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<int>("freqMode");
        QTest::addColumn<QStringList>("names");
        // In order: the label of the first pair, the whole-car label, row 1 of the first link box
        // and the master's caption.
        QTest::addColumn<QStringList>("links");

        // In full range the channels have no position in the car, and the buttons show plain
        // numbers.
        QTest::newRow("Chinese, full range")
            << ":/translations/ch.qm" << 0
            << QStringList{"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8"}
            << QStringList{"CH1,CH2联调：", "整车联调：", "以CH1为基准", "主音量"};
        QTest::newRow("Chinese, three-way")
            << ":/translations/ch.qm" << 1
            << QStringList{"前左高频 CH1",   "前右高频 CH2",   "前左中频 CH3", "前右中频 CH4",
                           "前左中低频 CH5", "前右中低频 CH6", "左超低 CH7",   "右超低 CH8"}
            << QStringList{"CH1,CH2联调：", "整车联调：", "以CH1为基准", "主音量"};
        // The same mode as the row before with the other catalogue, so the two differ by language
        // alone.
        QTest::newRow("English, three-way")
            << ":/translations/en.qm" << 1
            << QStringList{"FL Tweeter", "FR Tweeter", "FL Midrange", "FR Midrange",
                           "FL Midbass", "FR Midbass", "L Subwoofer", "R Subwoofer"}
            << QStringList{"CH1,CH2 Link：", "Front Link:", "Base on CH1", "Main"};
    }

    void textsFollowTheLanguageAndTheFrequencyMode()
    {
        QFETCH(QString, catalogue);
        QFETCH(int, freqMode);
        QFETCH(QStringList, names);
        QFETCH(QStringList, links);
        ScopedCatalogue language(catalogue);
        // Without the catalogue the texts would stay untranslated and the comparisons below would
        // fail for a misleading reason.
        QVERIFY(language.isLoaded());
        AllData::FreqModeFlag = freqMode;
        // A link that is on, to see whether its row survives the renewal of the box's texts.
        AllData::PairLink[3] = 2;
        // The status bar's frequency-mode switch renames the channels through translateUI.
        View_EQStaus bar(nullptr);
        connect(&bar, &View_EQStaus::LabelChange, view, &View_Channel::translateUI);
        // Set to the opposite mode first, so that the click switches to the wanted one. For
        // freqMode 1 the flag goes to 0 here and the click makes it 1.
        AllData::FreqModeFlag = freqMode == 0 ? 1 : 0;
        QSignalSpy spy(view, &View_Channel::CommunicationWrite);
        QTest::mouseClick(bar.findChild<QToolButton *>("toolButton_FreqMode"), Qt::LeftButton);
        QCOMPARE(AllData::FreqModeFlag, freqMode);

        QStringList shown;
        // simplified() turns line breaks and runs of spaces into single spaces, so the table need
        // not know where a caption is wrapped.
        for (int n = 0; n < AllData::ChannelCount; ++n)
            shown << selectButton(n)->text().simplified();
        const QStringList shownLinks{
            pairLabel(0)->text(), child<QLabel>("label_Link_All_Link")->text(),
            pairCombo(0)->itemText(1), child<QToolButton>("toolButton_Main")->text()};
        // The texts are already collected as copies, so the catalogue can go before the first
        // comparison that might end the test.
        language.remove();
        QCOMPARE(shown, names);
        QCOMPARE(shownLinks, links);
        // Three rows, for no link and either base, and five for the whole car. Texts added again
        // instead of replaced would raise the counts.
        QCOMPARE(pairCombo(3)->count(), 3);
        QCOMPARE(pairCombo(3)->currentIndex(), 2);
        QCOMPARE(child<QComboBox>("comboBox_All_Link")->count(), 5);
        QCOMPARE(spy.count(), 0);
    }

    void againstTheSimulatedAmplifier()
    {
        SimLink link;
        QVERIFY(link.open(SimLink::Net));
        // From here each frame the view sends goes to the simulated device, the way the program
        // sends it.
        connect(view, &View_Channel::CommunicationWrite, &link, &SimLink::write);

        // The link comes first on purpose: the mute that follows can then reach CH4 on the device
        // as well.
        pairCombo(1)->setCurrentIndex(1);
        QTest::mouseClick(muteButton(2), Qt::LeftButton);
        typeVolume(edit(0), QStringLiteral("33"));
        slider(-1)->setFocus();
        // One step up from the starting 50 gives 51, which is 33 in hex.
        QTest::keyClick(slider(-1), Qt::Key_Up);
        QTest::mouseClick(phaseButton(7), Qt::LeftButton);
        // The frames travel asynchronously, so the list is compared only after all five have
        // arrived.
        QVERIFY(link.waitFrames(5));
        // In the order of the edits: link, mute of CH3, volume 33 as 21, master 51 as 33, and
        // phase of CH8. Muting CH3 adds no frame for CH4.
        QCOMPARE(link.frames(), (QList<QByteArray>{deviceFrame("080201"), deviceFrame("02057f"),
                                                   deviceFrame("000421"), deviceFrame("090133"),
                                                   deviceFrame("07067f")}));
        QVERIFY(link.settle());

        // A later full read brings back what was sent, and what the amplifier made of it: the
        // mute of CH3 reached CH4 through the link on the device, not through a frame.
        resetModel();
        link.write(AllData::FrameFlag(0xF8), AllData::GetFrame(AllData::CmdReadAll));
        QVERIFY(QTest::qWaitFor([&] {
            // The first byte of a reply tells which request it answers. The cast is needed because
            // a plain char may be signed, and 0xF8 would then compare as a negative number.
            return !link.replies().isEmpty() && quint8(link.replies().last().at(0)) == 0xF8;
        }));
        // Drops the three leading bytes, so that only what follows them is loaded into the model.
        QVERIFY(AllData::LoadDeviceData(link.replies().last().mid(3)));
        QCOMPARE(AllData::PairLink[1], 1);
        QCOMPARE(AllData::ChOUT[2].Mute, 127);
        // No frame named CH4, so this value shows that the device applies the pair link by itself
        // and agrees with the mirroring in the view.
        QCOMPARE(AllData::ChOUT[3].Mute, 127);
        QCOMPARE(AllData::ChOUT[0].Vol, 33);
        QCOMPARE(AllData::MainVol, 51);
        QCOMPARE(AllData::ChOUT[7].Phase, 127);
        link.close();
    }
};

QTEST_MAIN(tst_View_Channel)
#include "tst_view_channel.moc"
