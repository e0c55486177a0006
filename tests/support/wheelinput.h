#ifndef WHEELINPUT_H
#define WHEELINPUT_H

// A wheel event delivered the way the application delivers one from a device. QTest has no wheel
// input, and QCoreApplication::sendEvent hands an event to its receiver alone; a device's event
// that a widget ignores (or that an event filter keeps from it and ignores) goes on to the
// parents, which is how a scroll area scrolls under a field.

#include <QApplication>
#include <QPoint>
#include <QWheelEvent>
#include <QWidget>

// Over the middle of target; angle carries both axes, since a touchpad or a tilt wheel scrolls
// across as well as up and down. inverted: the system's "natural" scrolling, which delivers the
// deltas with the opposite sign. Returns whether a widget took the event.
inline bool deviceWheel(QWidget *target, QPoint angle, bool inverted = false)
{
    QPointF at(target->width() / 2.0, target->height() / 2.0);
    const QPointF global = target->mapToGlobal(at);
    for (QWidget *w = target; w; w = w->parentWidget()) {
        QWheelEvent event(at, global, QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, inverted);
        const bool handled = QApplication::sendEvent(w, &event);
        if (handled && event.isAccepted())
            return true;
        if (w->isWindow() || w->testAttribute(Qt::WA_NoMousePropagation))
            return false;
        at += w->pos();
    }
    return false;
}

#endif // WHEELINPUT_H
