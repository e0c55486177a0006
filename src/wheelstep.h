#ifndef WHEELSTEP_H
#define WHEELSTEP_H

#include <QObject>

class QWheelEvent;
class QWidget;

// How the program reads a wheel event as a value step. A touchpad or a tilt wheel scrolls across
// as readily as up and down, and the band editor is wider than the window: only the vertical part
// of an event steps a value, and an event that is mostly sideways steps nothing and goes on to the
// widgets around, so that a scroll area scrolls.
class WheelStep : public QObject
{
    Q_OBJECT

public:
    // +1 one step up, -1 one step down, 0 no step (a sideways event, or no vertical part at all).
    static int of(const QWheelEvent *event);
    // More across than up or down.
    static bool sideways(const QWheelEvent *event);
    // Keeps sideways events from the wheel handling of a slider or combo box, which would take
    // the horizontal part as a step, and lets them on to its parents. The guard lives as long as
    // the widget.
    static void passSideways(QWidget *stepper);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelStep(QObject *parent);
};

#endif // WHEELSTEP_H
