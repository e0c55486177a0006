#ifndef VIEW_EQSTAUS_H
#define VIEW_EQSTAUS_H

#include <QByteArray>
#include <QWidget>

class CTouchViewPEQ;

namespace Ui {
class View_EQStaus;
}

// The four buttons that act on the equaliser as a whole: reset and bypass of the current
// channel's EQ, parametric or graphic EQ mode, full-range or three-way frequency mode. Every click
// changes the model, tells the shared response curve and sends one command; the signals let the
// main window bring the band and cut editors and the channel strips up to date.
class View_EQStaus : public QWidget
{
    Q_OBJECT

public:
    // The curve is the main window's one response curve; this view never owns it.
    explicit View_EQStaus(CTouchViewPEQ *curve, QWidget *parent = nullptr);
    ~View_EQStaus() override;

    // Bypass look, curve and button texts from the model; sends nothing.
    void refreshButtons();

    // Band centres in Hz written by the EQ reset, bands 1..31.
    static constexpr int ResetBandFreq[31] = {20,   25,   31,   40,    50,    63,    80,   100,
                                              125,  160,  200,  250,   314,   400,   500,  629,
                                              800,  998,  1250, 1600,  2000,  2500,  3148, 4000,
                                              5000, 6300, 8000, 10000, 12500, 16000, 20000};

signals:
    void ResetEQ();
    void FreqMode();
    void EqMode();
    void EqByPass();
    void CommunicationWrite(const QByteArray &flag, const QByteArray &frame);
    void LabelChange(int num);

public slots:
    void translateUI();
    // Shows the model's frequency mode after the model was loaded; rewrites and sends nothing.
    void FreqModeChange();
    void on_toolButton_Reset_clicked();
    void on_toolButton_ByPass_clicked();
    void on_toolButton_FreqMode_clicked();
    void on_toolButton_EqMode_clicked();

private:
    void showCurrentChannel();
    void showBypassLook(int byPass);
    void setEqModeText();
    void setFreqModeText();
    void send(int flag, const QByteArray &frame);

    CTouchViewPEQ *curve;
    Ui::View_EQStaus *ui;
};

#endif // VIEW_EQSTAUS_H
