#include "view_gate.h"
#include "ui_view_gate.h"

#include "alldata.h"
#include "wheelstep.h"

#include <QCoreApplication>

namespace {

constexpr int GateItem = 0x07; // item code of the gate's acknowledgement

} // namespace

View_Gate::View_Gate(QWidget *parent) : QDialog(parent), ui(new Ui::View_Gate)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // A sideways scroll over the threshold is no edit; a touchpad's notch steps as a wheel's does.
    WheelStep::guard(ui->horizontalSlider_gate);

    connect(ui->widget_GateONOFF, &SwitchButton::checkedChanged, this, &View_Gate::GateONOFF_SLOT,
            Qt::DirectConnection);

    translateUI();
    refreshFromData();
}

View_Gate::~View_Gate()
{
    delete ui;
}

void View_Gate::refreshFromData()
{
    ready = false;
    const int value = AllData::GateValue;
    gateOn = value != 0;
    ui->widget_GateONOFF->setChecked(gateOn);
    if (gateOn) {
        ui->horizontalSlider_gate->setEnabled(true);
        ui->horizontalSlider_gate->setValue(value);
        // A device value past the scale shows as the slider's nearest end, not as a made-up dB.
        threshold = ui->horizontalSlider_gate->value();
        ui->label_Gate_Value->setText(AllData::GateText(threshold));
    } else {
        ui->horizontalSlider_gate->setEnabled(false);
        ui->horizontalSlider_gate->setValue(1);
        ui->label_Gate_Value->setText(AllData::GateText(1));
    }
    ready = true;
}

void View_Gate::translateUI()
{
    ui->label_Title->setText(QCoreApplication::translate("QLabel", "噪声门开关："));
    ui->label->setText(QCoreApplication::translate("QLabel", "噪声门阀值："));
    setWindowTitle(QCoreApplication::translate("QLabel", "噪声门"));
}

void View_Gate::showEvent(QShowEvent *event)
{
    refreshFromData();
    QDialog::showEvent(event);
}

void View_Gate::sendGate(int value)
{
    emit CommunicationWrite(AllData::FrameFlag(GateItem),
                            AllData::GetFrame(AllData::CmdGate, value));
}

void View_Gate::GateONOFF_SLOT(bool staus)
{
    gateOn = staus;
    if (staus) {
        // The device's gate is off (0): switching on restores the last threshold, or the one the
        // slider shows; never 0, which would leave the gate off behind a switch showing "on".
        // What is sent is what the slider then shows, so it always lies within its 1..71.
        ready = false;
        ui->horizontalSlider_gate->setEnabled(true);
        if (threshold > 0)
            ui->horizontalSlider_gate->setValue(threshold);
        const int value = ui->horizontalSlider_gate->value();
        AllData::GateValue = value;
        threshold = value;
        ui->label_Gate_Value->setText(AllData::GateText(value));
        ready = true;
        sendGate(value);
    } else {
        // The model follows the device, whose gate is now off; the threshold waits here, as the
        // slider shows it: a device value past the scale is kept as the scale's end.
        if (AllData::GateValue != 0)
            threshold = ui->horizontalSlider_gate->value();
        AllData::GateValue = 0;
        ui->horizontalSlider_gate->setEnabled(false);
        sendGate(0);
    }
}

void View_Gate::on_horizontalSlider_gate_valueChanged(int value)
{
    if (!ready)
        return;
    ui->label_Gate_Value->setText(AllData::GateText(value));
    if (!gateOn) {
        // Only a threshold to restore: a slider move never switches the gate on by itself.
        threshold = value;
        return;
    }
    AllData::GateValue = value;
    threshold = value;
    sendGate(value);
}
