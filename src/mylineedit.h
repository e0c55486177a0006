#ifndef MYLINEEDIT_H
#define MYLINEEDIT_H

#include <QLineEdit>

// A delay field: the wheel and the arrow keys ask its owner for one step instead of editing the
// text, and the navigation keys are reported instead of moving the cursor.
class MyLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit MyLineEdit(QWidget *parent = nullptr);

signals:
    void InSelected();
    void OutSelected();
    // type 1: one step down, 0: one step up.
    void Iswheel(int type);
    void keyPressTo();
    void keyPressDown();
    void keyPressPgUp();
    void keyPressPgDn();
    void keyPressHome();
    void keyPressEnd();
    void keyPressLeft();
    void keyPressRight();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool focused = false;
};

#endif // MYLINEEDIT_H
