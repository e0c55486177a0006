#ifndef DELAYVIEW_H
#define DELAYVIEW_H

#include "delaymath.h"

#include <QByteArray>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <array>

class MyLineEdit;
class QDoubleValidator;

// The delay panel: one delay field per output channel around a car seen from above, one speaker
// icon per channel and, in the graphic mode, a listener that sets every delay from its distance
// to each speaker. Every edit stores into the model and sends all eight delays in one frame;
// delays are never copied over channel links.
//
// The view sends through CommunicationWrite only; whoever owns it connects that signal to the
// link worker, and selectCH / setCurrentSelect to the other channel views.
class DelayView : public QWidget
{
    Q_OBJECT

public:
    enum DelayMode : int
    {
        ParameterDelay = 0,
        GraphicDelay = 1,
    };

    explicit DelayView(QWidget *parent = nullptr);
    ~DelayView() override;

    // Writes the eight fields from the model in the current unit; sends nothing.
    void refreshDelayTexts();
    // 0 ms, 1 cm, 2 inch; any other value leaves the fields empty until a known unit is set.
    void setUnit(int unit);
    // 0 enables the fields, 1 disables them and shows the listener; other values only repaint.
    void setDelayType(int mode);
    QString formatDelay(int samples) const;

    // Puts the listener where the delays of CH1..CH3 place it; sends nothing.
    void calcListenerFromDelays();
    // Back to the middle of the view, half way down the car.
    void resetListener();

    int unit() const { return m_unit; }
    int delayMode() const { return m_delayMode; }
    int selectedChannel() const { return m_selected; }
    QPoint listenerPos() const { return m_listener; }
    bool listenerGrabbed() const { return m_grabbed; }
    const DelayMath::CarLayout &carLayout() const { return m_layout; }
    double totalLength() const { return m_totalLength; }

signals:
    void CommunicationWrite(const QByteArray &flag, const QByteArray &frame);
    // A speaker was clicked; AllData::CurrentCH already holds its channel.
    void selectCH();

public slots:
    void EditFinish(int num);
    // type 1: one sample down, anything else one sample up.
    void EditWheel(int type, int num);
    void setCurrentSelect();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sendDelays();
    void placeFields();
    // A typed text that was not taken gives way to the stored delay.
    void restoreField(int num);

    bool m_ready = true;
    std::array<MyLineEdit *, DelayMath::ChannelCount> m_fields{};
    QDoubleValidator *m_validator = nullptr;
    bool m_grabbed = false;
    QPoint m_anchor;
    int m_selected = 0;
    QPixmap m_speakerIcon;
    QPixmap m_selectedIcon;
    QPixmap m_car;
    DelayMath::CarLayout m_layout;
    double m_totalLength = 0.0;
    QPoint m_listener;
    int m_delayMode = GraphicDelay;
    int m_unit = DelayMath::Ms;
};

#endif // DELAYVIEW_H
