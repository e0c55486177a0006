#ifndef VIEW_GQF_H
#define VIEW_GQF_H

#include "gqfwidgets.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QWidget>

#include <functional>

class CTouchViewPEQ;
class QDoubleValidator;
class QLineEdit;
class Ui_View_GQF;

// Key presses the band editor sees; off unless enabled through the logging rules.
Q_DECLARE_LOGGING_CATEGORY(lcBandEditor)

// The 31-band equaliser of the current output channel: per band a gain slider, Q, gain and
// frequency fields and an active check box. Every edit goes at once into the model, the shared
// response curve and one band frame to the amplifier; the curve's band drags come back the same
// way. The view keeps no device state of its own: everything it shows lives in AllData::ChOUT.
class View_GQF : public QWidget
{
    Q_OBJECT

public:
    // The curve is shared with the other views and stays theirs as much as this one's.
    View_GQF(CTouchViewPEQ *curve, QWidget *parent = nullptr);
    ~View_GQF() override;

    // Refills the columns for AllData::CurrentCH, shows 31 or 15 bands and applies the EQ mode.
    void updataBands();

    // The one band-widget picker of the program.
    static const GqfWidgets GqfPicker;

public slots:
    void translateUI();
    // Refills all 31 columns from the model; visibility, highlight and EQ mode stay.
    void updataview();
    // Graphic EQ (AllData::EqModeFlag 1) locks frequency and Q and shows the range strip.
    void EqMode();

signals:
    void CommunicationWrite(const QByteArray &flag, const QByteArray &frame);
    // A check box changed a band's state and the channel's ByPass.
    void GeqStaus();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void LineEdit_Freq_slot(int num);
    void LineEdit_QValue_slot(int num);
    void LineEdit_Gain_slot(int num);
    void Slider_Gain_slot(int num, int value);
    void Check_Pass_slot(int num);
    void updataFQG(int i, int F, int Q, int G);

private:
    // Fields of a band copied into linked channels.
    enum LinkedField
    {
        LinkGain = 1,
        LinkQ = 2,
        LinkFreq = 4,
        LinkStaus = 8,
    };

    int EditorCode(QObject *object) const;
    int QValueIndex(QObject *field) const;
    void FocusSlider(int code);
    void SetTitleStyle(int i, const QString &sheet);
    void GainStep(int i, int dir);
    void QValueUp(QObject *field);
    void QValueDown(QObject *field);

    // Bands of the current channel that can be edited and that the curve knows.
    int editableBands() const;
    void moveBand(int from, int dir);
    void stepQ(QObject *field, int dir);
    // A field's text in hand, or false when it was not typed by the user or reads as no number.
    bool takeTyped(QLineEdit *field, double *value) const;
    // One typed field: store() converts the text's number into the model, then the curve, the
    // field, the linked channels and the frame follow.
    void storeTyped(int num, QLineEdit *field, int fields,
                    const std::function<void(double)> &store);
    void highlight(int i);
    void tellCurve(int i);
    void showBand(int i);
    void showGain(int i);
    void showQ(int i);
    void showFreq(int i);
    // Copies the band's edited fields into the linked channels and sends the band's frame.
    void commit(int i, int fields);

    CTouchViewPEQ *curve;
    bool ready = false;
    Ui_View_GQF *ui;
    int titleBand = -1;
    QDoubleValidator *validator = nullptr;
};

#endif // VIEW_GQF_H
