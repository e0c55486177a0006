#ifndef VIEW_GATE_H
#define VIEW_GATE_H

#include <QByteArray>
#include <QDialog>

namespace Ui {
class View_Gate;
}

// The noise gate: an on/off switch and the threshold. The gate is one device-wide value
// (AllData::GateValue: 0 off, 1..71 for -100..-30 dB), sent at once on every change.
class View_Gate : public QDialog
{
    Q_OBJECT

public:
    explicit View_Gate(QWidget *parent = nullptr);
    ~View_Gate() override;

    // Shows the model's gate (switch, slider, threshold text) and sends nothing.
    void refreshFromData();

signals:
    // (flag, frame) of one edit; the owner connects it to the link worker.
    void CommunicationWrite(const QByteArray &flag, const QByteArray &frame);

public slots:
    void translateUI();
    void GateONOFF_SLOT(bool staus);
    void on_horizontalSlider_gate_valueChanged(int value);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sendGate(int value);

    Ui::View_Gate *ui;
    // False while the widgets are filled from the model, so that filling them sends nothing.
    bool ready = false;
    // The switch's state as last shown or clicked.
    bool gateOn = false;
    // The last threshold (1..71) the gate had while on; switching on restores it. 0: none yet.
    int threshold = 0;
};

#endif // VIEW_GATE_H
