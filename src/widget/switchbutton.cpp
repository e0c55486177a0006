/*
 * Draws a two-state switch and animates its knob. A click or setChecked() changes the state,
 * startMove() works out the resting place, and the timer then calls updateValue(), which shifts
 * startX towards endX and repaints until it arrives. paintEvent() takes colours and text from the
 * state but the knob's place from startX, so the colours change at once while the knob is still
 * sliding. A resize skips the animation and puts the knob straight at its end.
 */
#include "switchbutton.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>

namespace {

constexpr int TickMs = 5;

// Pixels per animation tick: a fiftieth of the width, and at least one, or a switch narrower
// than 50 px would never reach its end and keep its timer running for ever.
int stepFor(int width)
{
    return qMax(1, width / 50);
}

} // namespace

SwitchButton::SwitchButton(QWidget *parent) : QWidget(parent), timer(new QTimer(this))
{
    step = stepFor(width());
    timer->setInterval(TickMs);
    connect(timer, &QTimer::timeout, this, &SwitchButton::updateValue);

    QFont font(QStringLiteral("Microsoft Yahei"), 10, QFont::Bold);
    font.setItalic(false);
    setFont(font);
}

SwitchButton::~SwitchButton() = default;

// The left end is 0 in each style; the right end depends on the knob's width. With w = 60, h = 30
// and space = 2 it is 30 for RoundRectSwitch, 30 for PillSwitch and 32 for KnobOutSwitch.
int SwitchButton::targetX() const
{
    if (!checked)
        return 0;
    const int w = width();
    const int h = height();
    switch (buttonStyle) {
    case RoundRectSwitch:
        return w - w / 2;
    case PillSwitch:
        return w - h;
    case KnobOutSwitch:
        return w - h + space;
    case PictureSwitch:
        // This style draws no knob, so the old end is kept and has no visible effect.
        break;
    }
    return endX;
}

// startX is left alone, so a change in mid-slide turns the knob round from where it is.
void SwitchButton::startMove()
{
    step = stepFor(width());
    endX = targetX();
    timer->start();
}

void SwitchButton::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    checked = !checked;
    // Sent before the animation starts: if a slot calls setChecked() in reply, startMove() below
    // works from the state that call left.
    emit checkedChanged(checked);
    startMove();
}

void SwitchButton::setChecked(bool value)
{
    if (checked == value)
        return;
    checked = value;
    startMove();
}

// The knob may pass its end by less than one step before the next tick puts it right. With w = 170
// and h = 30 a pill has step 3 and end 140: 47 ticks bring it to 141, and the 48th sets 140 and
// stops the timer.
void SwitchButton::updateValue()
{
    if (checked) {
        if (startX < endX) {
            startX += step;
        } else {
            startX = endX;
            timer->stop();
        }
    } else {
        if (startX > endX) {
            startX -= step;
        } else {
            startX = endX;
            timer->stop();
        }
    }
    update();
}

void SwitchButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    step = stepFor(width());
    // The knob jumps to its new place; a running animation would otherwise head for the target
    // of the old size.
    startX = targetX();
    endX = startX;
    timer->stop();
    update();
}

void SwitchButton::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();

    // Pictures are centred at their own size, unscaled, and neither knob nor text is drawn over
    // them.
    if (buttonStyle == PictureSwitch) {
        const QPixmap picture(checked ? imageOn : imageOff);
        painter.drawPixmap((w - 1) / 2 - picture.width() / 2, (h - 1) / 2 - picture.height() / 2,
                           picture);
        return;
    }

    painter.setPen(Qt::NoPen);

    // Track.
    painter.setBrush(checked ? bgColorOn : bgColorOff);
    switch (buttonStyle) {
    case RoundRectSwitch:
        painter.drawRoundedRect(QRect(0, 0, w, h), rectRadius, rectRadius);
        break;
    case PillSwitch: {
        // Angles run counter-clockwise from three o'clock: the first arc goes from the top down
        // the left side to the bottom, the second from the bottom up the right side to the top.
        QPainterPath path;
        path.moveTo(h / 2, 0);
        path.arcTo(QRectF(0, 0, h, h), 90, 180);
        path.lineTo(w - h / 2, h);
        path.arcTo(QRectF(w - h, 0, h, h), 270, 180);
        path.lineTo(h / 2, 0);
        painter.drawPath(path);
        break;
    }
    case KnobOutSwitch:
        painter.drawRoundedRect(QRect(space, space, w - 2 * space, h - 2 * space), rectRadius,
                                rectRadius);
        break;
    case PictureSwitch:
        break;
    }

    // Knob.
    painter.setBrush(checked ? sliderColorOn : sliderColorOff);
    switch (buttonStyle) {
    case RoundRectSwitch:
        painter.drawRoundedRect(QRect(startX + space, space, w / 2 - 2 * space, h - 2 * space),
                                rectRadius, rectRadius);
        break;
    case PillSwitch: {
        const int side = h - 2 * space;
        painter.drawEllipse(QRect(startX + space, space, side, side));
        break;
    }
    case KnobOutSwitch: {
        // With h = 30 and space = 2 the knob is 28 px across and the track 26 px high. At the
        // right end, w - h + space, the knob's edge just meets the widget's.
        const int side = h - space;
        painter.drawEllipse(QRect(startX, space / 2, side, side));
        break;
    }
    case PictureSwitch:
        break;
    }

    // Text.
    if (checked) {
        // The text goes in the half the knob has left: on the left when on, on the right when off.
        painter.setPen(textColorOn);
        painter.drawText(QRect(0, 0, w / 2 + 2 * space, h), Qt::AlignCenter, textOn);
    } else {
        painter.setPen(textColorOff);
        painter.drawText(QRect(w / 2, 0, w / 2 - space, h), Qt::AlignCenter, textOff);
    }
}

void SwitchButton::setButtonStyle(SwitchButton::ButtonStyle value)
{
    buttonStyle = value;
    update();
}

void SwitchButton::setBgColor(QColor off, QColor on)
{
    bgColorOff = off;
    bgColorOn = on;
    update();
}

void SwitchButton::setSliderColor(QColor off, QColor on)
{
    sliderColorOff = off;
    sliderColorOn = on;
    update();
}

void SwitchButton::setTextColor(QColor off, QColor on)
{
    textColorOff = off;
    textColorOn = on;
    update();
}

void SwitchButton::setText(QString off, QString on)
{
    textOff = off;
    textOn = on;
    update();
}

void SwitchButton::setImage(QString off, QString on)
{
    imageOff = off;
    imageOn = on;
    update();
}

// The value insets the knob, and the track of KnobOutSwitch, and also sets how far the text areas
// reach, so a change moves all of these.
void SwitchButton::setSpace(int value)
{
    space = value;
    update();
}

void SwitchButton::setRectRadius(int value)
{
    rectRadius = value;
    update();
}

void SwitchButton::setFontSize(QFont value)
{
    setFont(value);
    update();
}
