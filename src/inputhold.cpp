#include "inputhold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

InputHold::InputHold(QWidget *window, QWidget *cover)
    : QObject(window), window(window), cover(cover)
{
}

InputHold::~InputHold()
{
    if (held)
        QCoreApplication::instance()->removeEventFilter(this);
}

void InputHold::hold()
{
    if (!held) {
        held = true;
        focusBefore = window->focusWidget();
        QCoreApplication::instance()->installEventFilter(this);
    }
    // Also after a second show: whatever took the focus in between gives it back.
    cover->setFocus(Qt::OtherFocusReason);
}

void InputHold::release()
{
    if (!held)
        return;
    held = false;
    QCoreApplication::instance()->removeEventFilter(this);
    QWidget *back = focusBefore;
    focusBefore = nullptr;
    // Set while the window may be under a dialog: the window's focus is then restored with it.
    if (back && back->isVisible() && back->isEnabled() && back->window() == window)
        back->setFocus(Qt::OtherFocusReason);
    else if (window->focusWidget() == cover)
        cover->clearFocus();
}

bool InputHold::insideWindow(QObject *object) const
{
    return object->isWidgetType() && static_cast<QWidget *>(object)->window() == window;
}

bool InputHold::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Taken as the focused widget's own key, so no shortcut is looked up for it; the key
        // press that follows is dropped below.
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::Wheel:
        if (!insideWindow(watched))
            return false;
        event->accept();
        return true;
    default:
        return false;
    }
}
