#include "mylineedit.h"

#include "wheelstep.h"

#include <QKeyEvent>
#include <QWheelEvent>

MyLineEdit::MyLineEdit(QWidget *parent) : QLineEdit(parent) {}

void MyLineEdit::focusInEvent(QFocusEvent *event)
{
    focused = true;
    QLineEdit::focusInEvent(event);
    emit InSelected();
}

void MyLineEdit::focusOutEvent(QFocusEvent *event)
{
    focused = false;
    QLineEdit::focusOutEvent(event);
    emit OutSelected();
}

// A wheel that steps, or that turns over an unfocused field, is swallowed: what holds a delay
// field never scrolls under it. A sideways scroll is no step and goes on to the parents.
void MyLineEdit::wheelEvent(QWheelEvent *event)
{
    if (WheelStep::sideways(event)) {
        event->ignore();
        return;
    }
    if (!focused)
        return;
    const int notches = WheelStep::notches(this, event);
    for (int n = 0; n < qAbs(notches); ++n)
        emit Iswheel(notches > 0 ? 0 : 1);
}

void MyLineEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Home:
        emit keyPressHome();
        break;
    case Qt::Key_End:
        emit keyPressEnd();
        break;
    case Qt::Key_Left:
        if (focused)
            emit Iswheel(1);
        emit keyPressLeft();
        break;
    case Qt::Key_Up:
        if (focused)
            emit Iswheel(0);
        emit keyPressTo();
        break;
    case Qt::Key_Right:
        if (focused)
            emit Iswheel(0);
        emit keyPressRight();
        break;
    case Qt::Key_Down:
        if (focused)
            emit Iswheel(1);
        emit keyPressDown();
        break;
    case Qt::Key_PageUp:
        emit keyPressPgUp();
        break;
    case Qt::Key_PageDown:
        emit keyPressPgDn();
        break;
    default:
        QLineEdit::keyPressEvent(event);
        break;
    }
}
