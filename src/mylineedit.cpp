#include "mylineedit.h"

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

// The wheel is swallowed in every case, so turning it over an unfocused field neither edits the
// field nor scrolls whatever contains it.
void MyLineEdit::wheelEvent(QWheelEvent *event)
{
    if (!focused)
        return;
    // The delta along the wheel's dominant direction, so a tilt wheel steps as well.
    const QPoint angle = event->angleDelta();
    const int delta = qAbs(angle.x()) > qAbs(angle.y()) ? angle.x() : angle.y();
    emit Iswheel(delta <= 0 ? 1 : 0);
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
