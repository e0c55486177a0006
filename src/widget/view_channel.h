#ifndef VIEW_CHANNEL_H
#define VIEW_CHANNEL_H

#include <QByteArray>
#include <QWidget>

class CTouchViewPEQ;
class QComboBox;
class QIntValidator;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace Ui {
class View_Channel;
}

// The mixer row: one strip per output channel (select button, volume slider and number, phase and
// mute), a link selector per channel pair and the master panel with the whole-car link, master
// volume and master mute. It is also where the current channel is picked. Edits go into the model
// at once, volume and mute follow to the linked channels there, and one frame is sent for the
// edited channel only.
class View_Channel : public QWidget
{
    Q_OBJECT

public:
    // The curve is the main window's one response curve; this view never owns it.
    explicit View_Channel(CTouchViewPEQ *curve, QWidget *parent = nullptr);
    ~View_Channel() override;

    // Every widget from the model; sends nothing.
    void updataChannel();

signals:
    void selectCH();
    void CommunicationWrite(const QByteArray &flag, const QByteArray &frame);

public slots:
    void translateUI();

private slots:
    void PageSelect(int n);
    void slot_Phase(int num);
    void slot_Mute(int num);
    void slot_SliderVol(int num, int value);
    void slot_EditVol(int num);
    void slot_combox(int num, int index);
    void on_pushButton_Main_Mute_clicked();
    void on_verticalSlider_Main_Vol_valueChanged(int value);
    void on_LineEdit_Main_Vol_editingFinished();
    void on_comboBox_All_Link_currentIndexChanged(int index);

private:
    QToolButton *selectButton(int n) const;
    QSlider *volSlider(int n) const;
    QLineEdit *volEdit(int n) const;
    QPushButton *phaseButton(int n) const;
    QPushButton *muteButton(int n) const;
    QComboBox *linkCombo(int p) const;
    QLabel *linkLabel(int p) const;

    void showPhase(int n);
    void showMute(int n);
    void showVol(int n);
    void showVolText(int n);
    void showMasterMute();
    // Volume of channel n and of the channels linked to it, in the model and on their widgets.
    void storeVol(int n, int vol);
    void showLinkLabels();
    void send(int flag, const QByteArray &frame);

    CTouchViewPEQ *curve;
    Ui::View_Channel *ui;
    QIntValidator *volValidator;
    bool ready = false;
};

#endif // VIEW_CHANNEL_H
