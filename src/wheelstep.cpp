#include "wheelstep.h"

#include <QWheelEvent>
#include <QWidget>

WheelStep::WheelStep(QObject *parent) : QObject(parent) {}

int WheelStep::of(const QWheelEvent *event)
{
    if (sideways(event))
        return 0;
    const int y = event->angleDelta().y();
    return y > 0 ? 1 : y < 0 ? -1 : 0;
}

bool WheelStep::sideways(const QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    return qAbs(angle.x()) > qAbs(angle.y());
}

void WheelStep::passSideways(QWidget *stepper)
{
    if (stepper)
        stepper->installEventFilter(new WheelStep(stepper));
}

bool WheelStep::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && sideways(static_cast<QWheelEvent *>(event))) {
        // Ignored and kept from the widget: the application hands it on to the parents.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
