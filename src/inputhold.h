#ifndef INPUTHOLD_H
#define INPUTHOLD_H

#include <QObject>
#include <QPointer>

class QWidget;

// Keeps the keyboard and the wheel from a window's controls while a cover lies over it (the busy
// overlay during a transfer). A widget laid over the window stops the mouse only: the focused
// field still takes keys, Tab still walks to the buttons under the cover, and a touchpad scroll
// that began before the cover goes on to the widget it began over. Any of them would send a
// frame between a transfer's packets, or disconnect in the middle of one.
//
// The cover takes the focus, so that nothing under it shows a cursor or receives typed text,
// and until the hold ends an application-wide filter drops key, shortcut, input-method and wheel
// events aimed at the window or anything inside it. Dialogs are windows of their own (the exit
// question, the message dialog, a file dialog, the upgrade dialog) and keep working on top.
class InputHold : public QObject
{
    Q_OBJECT

public:
    InputHold(QWidget *window, QWidget *cover);
    ~InputHold() override;

    // Once the cover shows. Holding again, for a new text on the same cover, keeps the focus
    // that was there before the first.
    void hold();
    // Before the cover hides: the focus goes back where it was, if that widget can still have
    // it.
    void release();
    bool holding() const { return held; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool insideWindow(QObject *object) const;

    QWidget *window;
    QWidget *cover;
    QPointer<QWidget> focusBefore;
    bool held = false;
};

#endif // INPUTHOLD_H
