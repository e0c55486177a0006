// The on/off switch: states, signal, animation to the end at several widths, colours, styles.

#include "switchbutton.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Colours expected from a button whose colour setters were not called. All four differ, so
// counting one of them tells which part was drawn and in which state.
const QRgb TrackOff = qRgb(190, 190, 190);
const QRgb TrackOn = qRgb(209, 233, 255);
const QRgb KnobOff = qRgb(80, 80, 80);
const QRgb KnobOn = qRgb(100, 184, 255);

// grab() paints the widget into a pixmap even if it was never shown, so most tests here need no
// window on screen.
QImage render(SwitchButton &button)
{
    return button.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Only exact matches count, with alpha masked out; blended pixels on antialiased edges are left
// out.
int countColour(const QImage &img, QRgb rgb)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
    return n;
}

// Centre of the knob on the middle row, from the pixels that carry its full colour; -1 if none.
double knobCentre(const QImage &img, QRgb knob)
{
    // A round knob is widest on the middle row. A 23 pixel knob at x = 2 covers 2 to 24, and (2 +
    // 24 + 1) / 2.0 gives 13.5, the same as 2 + 23 / 2.0. The callers allow 1 pixel either way
    // because edge pixels may be blended.
    const int y = img.height() / 2;
    int first = -1;
    int last = -1;
    for (int x = 0; x < img.width(); ++x) {
        if ((img.pixel(x, y) & 0xFFFFFF) == (knob & 0xFFFFFF)) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return first < 0 ? -1 : (first + last + 1) / 2.0;
}

// Relies on the timer being a child of the button and the only QTimer there; findChild() would
// return just one of several.
QTimer *animationTimer(SwitchButton &button)
{
    return button.findChild<QTimer *>();
}

// The animation is counted in ticks; how long they take is the machine's business.
bool animationEnds(SwitchButton &button)
{
    // Returns true at once when the timer is not running, so a test that must prove the knob moved
    // checks isActive() or counts ticks as well. The 60 seconds are only an upper limit.
    return QTest::qWaitFor([&] { return !animationTimer(button)->isActive(); }, 60000);
}

} // namespace

// The tests share one geometry: a pill knob has side h - 4, with its left edge at 2 when off and
// at w - h + 2 when on, so it travels w - h pixels. A click changes the state and emits
// checkedChanged at once, while the timer moves the knob there afterwards; positions are therefore
// checked only after animationEnds().
class tst_SwitchButton : public QObject
{
    Q_OBJECT

private slots:
    void startsOffAndPaintsBothStates()
    {
        SwitchButton button;
        button.resize(70, 27);
        QImage img = render(button);
        QVERIFY(countColour(img, TrackOff) > 0);
        QCOMPARE(countColour(img, TrackOn), 0);
        // At 70 x 27 the side is 27 - 4 = 23, so the centre is 13.5 when off and, with the left
        // edge at 70 - 27 + 2 = 45, 56.5 when on.
        QVERIFY(qAbs(knobCentre(img, KnobOff) - (2 + 23 / 2.0)) <= 1.0);
        QCOMPARE(button.font().bold(), true);
        QCOMPARE(button.font().pointSize(), 10);

        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(animationEnds(button));
        img = render(button);
        QVERIFY(countColour(img, TrackOn) > 0);
        QCOMPARE(countColour(img, TrackOff), 0);
        QCOMPARE(countColour(img, KnobOff), 0);
        QVERIFY(qAbs(knobCentre(img, KnobOn) - (45 + 23 / 2.0)) <= 1.0);
    }

    // Ticks until the knob rests: one per step of the way (the last may overshoot) plus the tick
    // that puts it on its end and stops the timer.
    void animationEndsAtEveryWidth_data()
    {
        // The counts fit a step of w / 50 pixels in whole numbers, but at least 1. At 125 x 30 the
        // way is 95 and the step 2, so 48 steps are needed; at 30 x 20 the division gives 0 and
        // the step is 1.
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("ticks");
        QTest::newRow("70x27, 1 px a tick") << 70 << 27 << 43 + 1;
        QTest::newRow("30x20, narrower than 50") << 30 << 20 << 10 + 1;
        QTest::newRow("49x20, just below 50") << 49 << 20 << 29 + 1;
        QTest::newRow("125x30, last step overshoots") << 125 << 30 << 48 + 1;
        QTest::newRow("200x40, 4 px a tick") << 200 << 40 << 40 + 1;
    }
    void animationEndsAtEveryWidth()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, ticks);
        SwitchButton button;
        button.resize(w, h);
        QSignalSpy changed(&button, &SwitchButton::checkedChanged);
        QSignalSpy tick(animationTimer(button), &QTimer::timeout);

        QTest::mouseClick(&button, Qt::LeftButton);
        // Checked before any waiting, so the signal has to come with the click and not with the
        // end of the animation.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), true);
        QVERIFY(animationTimer(button)->isActive());
        QVERIFY(animationEnds(button));
        QCOMPARE(tick.count(), ticks);
        const int side = h - 4;
        QVERIFY(qAbs(knobCentre(render(button), KnobOn) - (w - h + 2 + side / 2.0)) <= 1.0);

        // Only the tick count starts again; changed keeps its first entry, so the second click is
        // at index 1.
        tick.clear();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toBool(), false);
        QVERIFY(animationEnds(button));
        QCOMPARE(tick.count(), ticks);
        QVERIFY(qAbs(knobCentre(render(button), KnobOff) - (2 + side / 2.0)) <= 1.0);
    }

    void secondClickMidwayReturnsTheKnob()
    {
        SwitchButton button;
        button.resize(70, 27);
        QSignalSpy changed(&button, &SwitchButton::checkedChanged);
        QTest::mouseClick(&button, Qt::LeftButton);
        // Nothing waits between the clicks, so the second one arrives with the animation still
        // unfinished. It must still flip the state and emit its own signal.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toBool(), true);
        QCOMPARE(changed.at(1).at(0).toBool(), false);
        QVERIFY(animationEnds(button));
        const QImage img = render(button);
        QCOMPARE(countColour(img, TrackOn), 0);
        QVERIFY(qAbs(knobCentre(img, KnobOff) - (2 + 23 / 2.0)) <= 1.0);
    }

    void setCheckedMovesWithoutTheSignal()
    {
        SwitchButton button;
        button.resize(70, 27);
        QSignalSpy changed(&button, &SwitchButton::checkedChanged);

        // The button starts off, so setting the same state must not start the timer.
        button.setChecked(false);
        QVERIFY(!animationTimer(button)->isActive());

        button.setChecked(true);
        QVERIFY(animationTimer(button)->isActive());
        QVERIFY(animationEnds(button));
        QVERIFY(qAbs(knobCentre(render(button), KnobOn) - (45 + 23 / 2.0)) <= 1.0);

        button.setChecked(true);
        QVERIFY(!animationTimer(button)->isActive());
        QCOMPARE(changed.count(), 0);

        // A click after setChecked flips from the state set, not from a stale one.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), false);
    }

    void resizeWhileOnPutsTheKnobAtTheEndAtOnce()
    {
        SwitchButton button;
        button.resize(70, 27);
        // A visible widget gets its resize event inside resize(); for a hidden one Qt puts it off,
        // and the checks right after the resize would come too early.
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        button.setChecked(true);
        QVERIFY(animationTimer(button)->isActive());
        // Resized while the knob is still travelling. The new end is 120 - 27 + 2 = 95, so the
        // centre must be at 106.5 with the timer already stopped.
        button.resize(120, 27);
        QVERIFY(!animationTimer(button)->isActive());
        QVERIFY(qAbs(knobCentre(render(button), KnobOn) - (120 - 27 + 2 + 23 / 2.0)) <= 1.0);
        // Later ticks keep it there.
        QTest::qWait(50);
        QVERIFY(qAbs(knobCentre(render(button), KnobOn) - (120 - 27 + 2 + 23 / 2.0)) <= 1.0);
    }

    // Where the knob rests when on, for each drawn style of a 70 x 27 switch.
    void stylesPlaceTheKnob_data()
    {
        // The style travels as an int, so the enum needs no meta-type registration, and is cast
        // back in the test.
        QTest::addColumn<int>("style");
        QTest::addColumn<double>("centre");
        // Rounded rectangle: the knob is (startX + 2, 2, 31, 23) with startX = 35.
        QTest::newRow("round rect") << int(SwitchButton::RoundRectSwitch) << 37 + 31 / 2.0;
        // Knob out: a circle of side 25 at startX = 70 - 27 + 2.
        QTest::newRow("knob out") << int(SwitchButton::KnobOutSwitch) << 45 + 25 / 2.0;
        QTest::newRow("pill") << int(SwitchButton::PillSwitch) << 45 + 23 / 2.0;
    }
    void stylesPlaceTheKnob()
    {
        QFETCH(int, style);
        QFETCH(double, centre);
        SwitchButton button;
        button.resize(70, 27);
        button.setButtonStyle(SwitchButton::ButtonStyle(style));
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(animationEnds(button));
        QVERIFY(qAbs(knobCentre(render(button), KnobOn) - centre) <= 1.0);
    }

    void settersChangeWhatIsDrawn()
    {
        SwitchButton button;
        button.resize(70, 27);
        // Each setter takes the off value first and the on value second. The colours are strong
        // and all different, so each one found can come from one part only.
        button.setBgColor(QColor(255, 0, 0), QColor(0, 255, 0));
        button.setSliderColor(QColor(0, 0, 255), QColor(255, 255, 0));
        QImage img = render(button);
        QVERIFY(countColour(img, qRgb(255, 0, 0)) > 0);
        QVERIFY(countColour(img, qRgb(0, 0, 255)) > 0);
        QCOMPARE(countColour(img, TrackOff), 0);

        // Texts: the off text sits in the right half, the on text in the left half.
        button.setTextColor(QColor(0, 255, 255), QColor(255, 0, 255));
        button.setText(QStringLiteral("OFF"), QStringLiteral("ON"));
        img = render(button);
        // The right half is columns 35 to 69. The left part checked below ends at column 29, which
        // leaves a small gap at the middle.
        QImage right = img.copy(35, 0, 35, 27);
        QVERIFY(countColour(right, qRgb(0, 255, 255)) > 0);
        QCOMPARE(countColour(img.copy(0, 0, 30, 27), qRgb(0, 255, 255)), 0);

        button.setChecked(true);
        // Once at rest the on knob starts at x = 45, clear of the 39 columns searched for the on
        // text.
        QVERIFY(animationEnds(button));
        img = render(button);
        QVERIFY(countColour(img, qRgb(0, 255, 0)) > 0);
        QVERIFY(countColour(img, qRgb(255, 255, 0)) > 0);
        QVERIFY(countColour(img.copy(0, 0, 39, 27), qRgb(255, 0, 255)) > 0);
    }
};

// The .moc include has to come after the class, since it holds the meta-object code for a Q_OBJECT
// class defined in a .cpp file.
QTEST_MAIN(tst_SwitchButton)
#include "tst_switchbutton.moc"
