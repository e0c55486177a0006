#ifndef SWITCHBUTTON_H
#define SWITCHBUTTON_H

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QTimer;

// A self-drawn on/off switch whose knob slides to the other end on every click. A click flips the
// state and emits checkedChanged(); setChecked() moves the knob without the signal, so a view can
// show the device's state without sending it back.
class SwitchButton : public QWidget
{
    Q_OBJECT

public:
    enum ButtonStyle
    {
        RoundRectSwitch = 0, // rounded track, rounded knob of half the width
        PillSwitch = 1,      // pill-shaped track, round knob inside it
        KnobOutSwitch = 2,   // inset track, round knob larger than the track
        PictureSwitch = 3    // one picture per state
    };
    Q_ENUM(ButtonStyle)

    explicit SwitchButton(QWidget *parent = nullptr);
    ~SwitchButton() override;

signals:
    void checkedChanged(bool checked);

public slots:
    void setChecked(bool checked);
    void setButtonStyle(SwitchButton::ButtonStyle buttonStyle);
    void setBgColor(QColor bgColorOff, QColor bgColorOn);
    void setSliderColor(QColor sliderColorOff, QColor sliderColorOn);
    void setTextColor(QColor textColorOff, QColor textColorOn);
    void setText(QString textOff, QString textOn);
    void setImage(QString imageOff, QString imageOn);
    void setSpace(int space);
    void setRectRadius(int rectRadius);
    void setFontSize(QFont font);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void updateValue();

private:
    // Where the knob rests in the current state.
    int targetX() const;
    // Points the animation at the current state's end and starts it.
    void startMove();

    bool checked = false;
    ButtonStyle buttonStyle = PillSwitch;
    QColor bgColorOff{190, 190, 190};
    QColor bgColorOn{209, 233, 255};
    QColor sliderColorOff{80, 80, 80};
    QColor sliderColorOn{100, 184, 255};
    QColor textColorOff{255, 255, 255};
    QColor textColorOn{10, 10, 10};
    QString textOff;
    QString textOn;
    QString imageOff = QStringLiteral(":/image/btncheckoff1.png");
    QString imageOn = QStringLiteral(":/image/btncheckon1.png");
    int space = 2;
    int rectRadius = 5;
    int step = 1;
    int startX = 0;
    int endX = 0;
    QTimer *timer = nullptr;
};

#endif // SWITCHBUTTON_H
