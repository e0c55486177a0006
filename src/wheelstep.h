#ifndef WHEELSTEP_H
#define WHEELSTEP_H

#include <QObject>

class QWheelEvent;
class QWidget;

// How the program reads a wheel event as a value step.
//
// A touchpad or a tilt wheel scrolls across as readily as up and down, and the band editor is
// wider than the window: only the vertical part of an event steps a value, and an event that is
// mostly sideways steps nothing and goes on to the widgets around, so that a scroll area scrolls.
//
// A notch of a plain wheel is one event of 120; a high-resolution wheel or a touchpad sends the
// same notch as several smaller events. The vertical parts are added up per widget and a value
// steps once per 120, so that one notch is one step however it arrives. As in Qt's own sliders,
// turning back drops what was left over from the other direction, and a widget's remainder is its
// own: half a notch over one field adds nothing to the next.
class WheelStep : public QObject
{
    Q_OBJECT

public:
    // Whole notches this event completes over the widget: positive up, negative down, 0 while a
    // notch is still partial or the event is sideways. Up and down follow QWheelEvent::inverted(),
    // as Qt's sliders do.
    static int notches(QWidget *stepper, const QWheelEvent *event);
    // More across than up or down.
    static bool sideways(const QWheelEvent *event);
    // When a guarded widget takes the wheel at all.
    enum Reach
    {
        UnderThePointer, // whenever the wheel turns over it
        // Only while it has the focus, for a choice that overwrites other settings: a wheel that
        // turns over it on its way down the window goes on to its parents. The wheel itself
        // gives it no focus then, so the user has clicked it or reached it by Tab.
        WhenFocused
    };

    // For a slider or a combo box, whose own wheel handling would take the horizontal part as a
    // step and steps a combo box once for every event whatever its size: sideways events are kept
    // from it and go on to its parents, and the rest reaches it as whole notches only. The guard
    // lives as long as the widget.
    static void guard(QWidget *stepper, Reach reach = UnderThePointer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelStep(QWidget *stepper);
    static WheelStep *of(QWidget *stepper);
    int take(const QWheelEvent *event);
    bool handOn(QWidget *stepper, const QWheelEvent *event, int count);

    int remainder = 0;    // of a notch, in eighths of a degree, signed as the steps are
    bool handing = false; // the whole notches on their way to the widget pass the guard
    Reach reach = UnderThePointer;
};

#endif // WHEELSTEP_H
