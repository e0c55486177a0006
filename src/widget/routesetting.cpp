/*
 * Shows the routing matrix as a grid of check boxes and turns each click into a change of the
 * shared AllData::RouteMap plus one frame to send. Boxes are addressed by a flat cell index, which
 * the constructor binds to each box's click and which showEvent() and CheckSlot() split into
 * output and input in the same way. The map is the only store: the dialog reads it when shown and
 * writes it on a click.
 */
#include "routesetting.h"
#include "ui_routesetting.h"

#include "alldata.h"

#include <QCheckBox>
#include <QCoreApplication>

namespace {

constexpr int CellCount = AllData::ChannelCount * AllData::InputCount;
constexpr int RouteItem = 0x05; // item code of the routing acknowledgement

} // namespace

RouteSetting::RouteSetting(QWidget *parent) : QDialog(parent), ui(new Ui::RouteSetting)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // clicked() is raised by the user's action but not by setChecked(), so filling the matrix in
    // showEvent() cannot come back here as edits.
    for (int i = 0; i < CellCount; ++i)
        connect(checkBoxAt(i), &QCheckBox::clicked, this, [this, i] { CheckSlot(i); });
}

RouteSetting::~RouteSetting()
{
    delete ui;
}

// Valid only after setupUi(), since the table is built from the form's pointers on each call. Its
// order defines the cell index.
QCheckBox *RouteSetting::checkBoxAt(int index) const
{
    QCheckBox *const boxes[CellCount] = {
        ui->checkBox_Route_1,  ui->checkBox_Route_2,  ui->checkBox_Route_3,  ui->checkBox_Route_4,
        ui->checkBox_Route_5,  ui->checkBox_Route_6,  ui->checkBox_Route_7,  ui->checkBox_Route_8,
        ui->checkBox_Route_9,  ui->checkBox_Route_10, ui->checkBox_Route_11, ui->checkBox_Route_12,
        ui->checkBox_Route_13, ui->checkBox_Route_14, ui->checkBox_Route_15, ui->checkBox_Route_16,
        ui->checkBox_Route_17, ui->checkBox_Route_18, ui->checkBox_Route_19, ui->checkBox_Route_20,
        ui->checkBox_Route_21, ui->checkBox_Route_22, ui->checkBox_Route_23, ui->checkBox_Route_24,
        ui->checkBox_Route_25, ui->checkBox_Route_26, ui->checkBox_Route_27, ui->checkBox_Route_28,
        ui->checkBox_Route_29, ui->checkBox_Route_30, ui->checkBox_Route_31, ui->checkBox_Route_32,
        ui->checkBox_Route_33, ui->checkBox_Route_34, ui->checkBox_Route_35, ui->checkBox_Route_36,
        ui->checkBox_Route_37, ui->checkBox_Route_38, ui->checkBox_Route_39, ui->checkBox_Route_40,
        ui->checkBox_Route_41, ui->checkBox_Route_42, ui->checkBox_Route_43, ui->checkBox_Route_44,
        ui->checkBox_Route_45, ui->checkBox_Route_46, ui->checkBox_Route_47, ui->checkBox_Route_48,
    };
    // An index out of range gives the first box, not null, so callers need no null check but must
    // keep to the range themselves.
    if (index < 0 || index >= CellCount)
        return boxes[0];
    return boxes[index];
}

void RouteSetting::translateUI()
{
    ui->label_IN->setText(QCoreApplication::translate("QLabel", "输入"));
    ui->label_out->setText(QCoreApplication::translate("QLabel", "输出"));
}

void RouteSetting::showEvent(QShowEvent *event)
{
    // The title is looked up at each show, whereas the two labels change only when translateUI()
    // is called.
    setWindowTitle(QCoreApplication::translate("QLabel", "路由设置"));
    for (int i = 0; i < CellCount; ++i)
        checkBoxAt(i)->setChecked(
            AllData::RouteMap[i / AllData::InputCount][i % AllData::InputCount] != 0);
    QDialog::showEvent(event);
}

void RouteSetting::CheckSlot(int num)
{
    if (num < 0 || num >= CellCount)
        return;
    // Cell 20, for example, is output 20 / 6 = 3 and input 20 % 6 = 2.
    const int out = num / AllData::InputCount;
    const int in = num % AllData::InputCount;
    int &cell = AllData::RouteMap[out][in];
    // A set cell holds its input's own bit rather than 1: input 2 toggles between 0 and 4. Readers
    // therefore have to test for non-zero, as showEvent() does.
    cell = cell != 0 ? 0 : 1 << in;
    // GetFrame() is told only the output, not the new value, so the map has to be changed before
    // this call.
    emit CommunicationWrite(AllData::FrameFlag(RouteItem),
                            AllData::GetFrame(AllData::CmdRoute, out));
}
