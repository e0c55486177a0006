#include "wheelstep.h"

#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>

namespace {

// One notch of a plain wheel, in eighths of a degree.
constexpr int Notch = QWheelEvent::DefaultDeltasPerStep;

int sign(int value)
{
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

} // namespace

WheelStep::WheelStep(QWidget *stepper) : QObject(stepper) {}

WheelStep *WheelStep::of(QWidget *stepper)
{
    if (auto *existing = stepper->findChild<WheelStep *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new WheelStep(stepper);
}

int WheelStep::notches(QWidget *stepper, const QWheelEvent *event)
{
    if (!stepper || sideways(event))
        return 0;
    return of(stepper)->take(event);
}

bool WheelStep::sideways(const QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    return qAbs(angle.x()) > qAbs(angle.y());
}

void WheelStep::guard(QWidget *stepper, Reach reach)
{
    if (!stepper)
        return;
    WheelStep *step = of(stepper);
    step->reach = reach;
    // A combo box takes the focus from a wheel turned over it before the wheel reaches it, and
    // the guard would always find it focused.
    if (reach == WhenFocused && stepper->focusPolicy() == Qt::WheelFocus)
        stepper->setFocusPolicy(Qt::StrongFocus);
    stepper->installEventFilter(step);
}

int WheelStep::take(const QWheelEvent *event)
{
    const int delta = event->inverted() ? -event->angleDelta().y() : event->angleDelta().y();
    if (sign(delta) == -sign(remainder))
        remainder = 0;
    remainder += delta;
    const int count = remainder / Notch;
    remainder -= count * Notch;
    return count;
}

bool WheelStep::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || handing || watched != parent())
        return QObject::eventFilter(watched, event);
    auto *wheel = static_cast<QWheelEvent *>(event);
    if (reach == WhenFocused && !static_cast<QWidget *>(watched)->hasFocus()) {
        // Not the widget's wheel: nothing of it counts towards the widget's next notch.
        remainder = 0;
        wheel->ignore();
        return true;
    }
    if (sideways(wheel)) {
        // Ignored and kept from the widget: the application hands it on to the parents.
        wheel->ignore();
        return true;
    }
    const int count = take(wheel);
    // Part of a notch is the widget's all the same: it is not scrolled past to a parent.
    wheel->setAccepted(count == 0 || handOn(static_cast<QWidget *>(watched), wheel, count));
    return true;
}

// One event of a plain notch for each whole notch, as a mouse wheel sends them: the widget steps
// as it steps for that wheel, once per notch even where its page step would cut a bigger event.
// The notches go the way they were read, not inverted: a combo box ignores the flag.
bool WheelStep::handOn(QWidget *stepper, const QWheelEvent *event, int count)
{
    const QPoint delta(0, Notch * sign(count));
    bool accepted = false;
    handing = true;
    for (int n = 0; n < qAbs(count); ++n) {
        QWheelEvent notch(event->position(), event->globalPosition(), QPoint(), delta,
                          event->buttons(), event->modifiers(), event->phase(), false,
                          event->source(), event->pointingDevice());
        QCoreApplication::sendEvent(stepper, &notch);
        accepted = accepted || notch.isAccepted();
    }
    handing = false;
    return accepted;
}
