/*
 * Draws the car, the speaker icons and the listener, and turns typing, wheel steps and dragging
 * the listener into channel delays. Each of these edits writes AllData::ChOUT first, rewrites the
 * field text from it and then sends the frame. m_ready is lowered while the view changes its own
 * fields, so EditFinish and EditWheel ignore signals raised on the way. resizeEvent builds the
 * layout that painting, hit tests and dragging share, while setUnit changes only how the stored
 * delays are shown.
 */
#include "delayview.h"

#include "alldata.h"
#include "mylineedit.h"
#include "typedfield.h"
#include "viewteardown.h"

#include <QFont>
#include <QLocale>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <cmath>

using DelayMath::CarLayout;
using DelayMath::ChannelCount;
using DelayMath::MaxSamples;

namespace {

// The QtInfoMsg threshold keeps the qCDebug output silent until a logging rule enables this
// category.
Q_LOGGING_CATEGORY(lcDelay, "veltra.view.delay", QtInfoMsg)

const QColor ListenerColor(0, 183, 238);

} // namespace

DelayView::DelayView(QWidget *parent) : QWidget(parent)
{
    // Three decimals, as the fields show them: a validator that allowed fewer would refuse the
    // shown text. The C locale keeps "10.008" a number on a German system.
    m_validator = new DecimalValidator(-99999, 99999, 3, this);

    QFont fieldFont(QStringLiteral("Norasi"), 9, QFont::DemiBold);

    for (int i = 0; i < ChannelCount; ++i) {
        auto *field = new MyLineEdit(this);
        field->setObjectName(QStringLiteral("LineEdit_CH%1_Delay").arg(i + 1));
        field->setFixedSize(75, 20);
        field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        field->setFont(fieldFont);
        field->setValidator(m_validator);
        field->setStyleSheet(QStringLiteral(
            "QLineEdit{border:0px solid rgb(50, 56, 63); background-color: rgba(50, 55, 63,0);"
            "color:rgb(220,220,220)}"));
        // Both callbacks capture i by value, so each field keeps reporting its own channel after
        // the loop has ended.
        TypedField::watch(
            field, this, [this, i] { EditFinish(i); }, [this, i] { restoreField(i); });
        connect(field, &MyLineEdit::Iswheel, this, [this, i](int type) { EditWheel(type, i); });
        m_fields[i] = field;
    }

    refreshDelayTexts();

    m_speakerIcon.load(QStringLiteral(":/File/img/sound.png"));
    m_selectedIcon.load(QStringLiteral(":/File/img/sound_fous.png"));
    setAttribute(Qt::WA_Hover);
}

DelayView::~DelayView()
{
    // Done in the destructor body, while the members still exist; QWidget's destructor deletes the
    // child fields only after they are gone.
    detachFromChildren(this);
}

QString DelayView::formatDelay(int samples) const
{
    return DelayMath::formatDelay(samples, m_unit);
}

void DelayView::refreshDelayTexts()
{
    // Rewriting the text also clears a field's modified flag, so a later finished edit does not
    // store it again.
    m_ready = false;
    for (int i = 0; i < ChannelCount; ++i)
        m_fields[i]->setText(formatDelay(AllData::ChOUT[i].Delay));
    m_ready = true;
}

void DelayView::setUnit(int unit)
{
    m_unit = unit;
    refreshDelayTexts();
    // The room a field needs depends on the unit, "680.000" being longer than "20.000", so the
    // positions are worked out again after the texts.
    placeFields();
}

void DelayView::placeFields()
{
    const int left = isWindow() ? 0 : x();
    // A third of the width, less the view's own offset when it is embedded: at x 20 and width 620
    // each field gets 200 px. This replaces the 75 px set at construction.
    const int fieldWidth = qMax(0, (width() - left) / 3);
    // The unit's longest text plus the line edit's own text margins.
    const int textRoom = m_fields[0]->fontMetrics().horizontalAdvance(formatDelay(MaxSamples)) + 6;
    for (int i = 0; i < ChannelCount; ++i) {
        m_fields[i]->setFixedWidth(fieldWidth);
        m_fields[i]->move(m_layout.fieldTopLeft(i, textRoom));
    }
}

void DelayView::setDelayType(int mode)
{
    m_delayMode = mode;
    // An unknown mode is still stored, but the fields keep their enabled state and paintEvent
    // draws no listener for it.
    if (mode == ParameterDelay || mode == GraphicDelay) {
        for (MyLineEdit *field : m_fields)
            field->setEnabled(mode == ParameterDelay);
    }
    update();
}

void DelayView::sendDelays()
{
    // No delay is passed along here, so callers must store into the model before they call this.
    emit CommunicationWrite(AllData::FrameFlag(6), AllData::GetFrame(AllData::CmdDelay, 9, 6));
}

void DelayView::restoreField(int num)
{
    m_fields[num]->setText(formatDelay(AllData::ChOUT[num].Delay));
}

// Commits one typed delay. The modified check matters even for small values: one sample shows as
// "0.020" ms, and 0.020 / 0.02083 reads back as 0 samples.
void DelayView::EditFinish(int num)
{
    if (!m_ready || num < 0 || num >= ChannelCount)
        return;
    MyLineEdit *field = m_fields[num];
    // Leaving a field that was only looked at must not store what it shows: the shown text is
    // a rounded rendering of the delay, and reading it back would change it.
    if (!field->isModified())
        return;
    m_ready = false;

    // Parsed in the C locale, to match the point that formatDelay writes. A typed 10 ms becomes
    // 480 samples and is then shown as "10.008".
    const double typed = QLocale::c().toDouble(field->text());
    const int samples = DelayMath::typedToSamples(typed, m_unit);
    if (samples >= 0) {
        AllData::ChOUT[num].Delay = samples;
        qCDebug(lcDelay) << "delay typed" << typed << "stored" << samples << "CH" << num + 1;
    }
    // Must come before clearFocus, which can finish the edit a second time; by then the modified
    // flag is cleared and m_ready is still false. With an unknown unit nothing was stored, so
    // nothing is sent either.
    field->setText(formatDelay(AllData::ChOUT[num].Delay));
    field->clearFocus();
    if (samples >= 0)
        sendDelays();
    m_ready = true;
}

void DelayView::EditWheel(int type, int num)
{
    if (!m_ready || num < 0 || num >= ChannelCount)
        return;
    m_ready = false;
    int delay = AllData::ChOUT[num].Delay + (type == 1 ? -1 : 1);
    // Stepping past either end holds the delay at 960 or 0, and the frame is still sent.
    if (delay > MaxSamples - 1)
        delay = MaxSamples;
    else if (delay <= 0)
        delay = 0;
    AllData::ChOUT[num].Delay = delay;
    m_fields[num]->setText(formatDelay(delay));
    sendDelays();
    m_ready = true;
}

void DelayView::setCurrentSelect()
{
    // Only adopts the channel and does not emit selectCH, so views that notify each other cannot
    // loop through here.
    m_selected = AllData::CurrentCH;
    update();
}

void DelayView::calcListenerFromDelays()
{
    std::array<int, ChannelCount> delays{};
    for (int i = 0; i < ChannelCount; ++i)
        delays[i] = AllData::ChOUT[i].Delay;
    // Only the first three delays decide the point. Any later resize puts the listener back at the
    // centre, so call this again after one.
    m_listener = DelayMath::listenerFromDelays(m_layout, delays);
    update();
}

void DelayView::resetListener()
{
    m_listener = m_layout.centre();
    update();
}

void DelayView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Loaded afresh on each resize, so the picture is scaled from the original and does not blur
    // through repeated scaling.
    m_car.load(QStringLiteral(":/File/img/CAR.png"));
    m_layout = CarLayout::fit(size(), m_car.size());
    if (m_layout.w > 0 && m_layout.h > 0)
        m_car = m_car.scaled(m_layout.w, m_layout.h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    else
        m_car = QPixmap();
    m_listener = m_layout.centre();
    // Measured from where CH1's speaker sits in the new layout, so a listener position means
    // the same delays whatever sizes the view had before.
    m_totalLength = m_layout.scaleLength();
    // Has to follow the new m_layout, from which the field positions are taken.
    placeFields();
}

void DelayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(m_layout.x0, CarLayout::Top, m_car);

    for (int i = 0; i < ChannelCount; ++i) {
        const QRect square(m_layout.iconTopLeft(i),
                           QSize(CarLayout::IconSize, CarLayout::IconSize));
        painter.drawPixmap(square, i == m_selected ? m_selectedIcon : m_speakerIcon);
    }

    if (m_delayMode != GraphicDelay)
        return;
    painter.setPen(QPen(ListenerColor, 2));
    painter.setBrush(ListenerColor);
    // The 20 px circle starts 9 px up and left of the listener, so the point lies at its middle.
    painter.drawEllipse(QRect(m_listener - QPoint(9, 9), QSize(20, 20)));
    for (int i = 0; i < ChannelCount; ++i)
        painter.drawLine(m_layout.speakerPoint(i), m_listener);
}

void DelayView::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    // Both corners are included, giving a 31 px square around the pointer.
    const QRect hit(p - QPoint(15, 15), p + QPoint(15, 15));
    for (int i = 0; i < ChannelCount; ++i) {
        if (hit.contains(m_layout.speakerPoint(i))) {
            // The loop does not stop at a hit: where speakers overlap, each one emits selectCH and
            // the highest index stays selected.
            m_selected = i;
            AllData::CurrentCH = i;
            emit selectCH();
        }
    }
    // The listener is hidden in the parameter mode and cannot be taken there.
    if (m_delayMode == GraphicDelay && hit.contains(m_listener)) {
        m_grabbed = true;
        m_anchor = p;
    }
    update();
}

void DelayView::mouseReleaseEvent(QMouseEvent *)
{
    m_grabbed = false;
}

void DelayView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_grabbed)
        return;
    const QPoint p = event->position().toPoint();
    m_listener += p - m_anchor;
    m_anchor = p;
    // The pointer, not the listener, decides: while the pointer is over the car the listener
    // keeps its offset to it, and it stops at the edge the pointer has crossed.
    const QRect car = m_layout.carRect();
    if (p.x() < car.left())
        m_listener.setX(m_layout.x0);
    else if (p.x() > m_layout.x0 + m_layout.w)
        m_listener.setX(m_layout.x0 + m_layout.w);
    if (p.y() < CarLayout::Top)
        m_listener.setY(CarLayout::Top);
    else if (p.y() > CarLayout::Top + m_layout.h)
        m_listener.setY(CarLayout::Top + m_layout.h);

    m_ready = false;
    for (int i = 0; i < ChannelCount; ++i) {
        const QPoint d = m_layout.speakerPoint(i) - m_listener;
        const double distance = std::hypot(double(d.x()), double(d.y()));
        // m_totalLength comes from the same resize as m_layout, so distance and scale are in the
        // same pixels.
        AllData::ChOUT[i].Delay = DelayMath::delayFromDistance(distance, m_totalLength);
        m_fields[i]->setText(formatDelay(AllData::ChOUT[i].Delay));
    }
    m_ready = true;
    // Sent once per move, after all eight delays are stored, so a frame does not mix old and new
    // positions.
    sendDelays();
    update();
}
