/*
 * Sets the shared cut-filter panel up for the low cut by handing the base class the matching
 * record fields, curve key and command. The form is built here, and the curve's drag signal is
 * forwarded to curveMoved().
 */
#include "view_lcut.h"
#include "ui_view_lcut.h"

#include "ctouchviewpeq.h"
#include "curvemath.h"

namespace {

const CutFilterView::Filter LowCut{&ChannelRecord::LCutFreq,
                                   &ChannelRecord::LCutType,
                                   &ChannelRecord::LCutSlope,
                                   CurveMath::LowCutKey,
                                   0,
                                   AllData::CmdLCut,
                                   2,
                                   QT_TRANSLATE_NOOP("QLabel", "高通滤波器")};

} // namespace

View_LCut::View_LCut(CTouchViewPEQ *curve, QWidget *parent)
    : CutFilterView(LowCut, curve, parent), ui(new Ui::View_LCut)
{
    ui->setupUi(this);
    // Must follow setupUi(), which creates these widgets; the base constructor ran before that.
    attachForm({ui->label_Title, ui->label_Type, ui->label_slope, ui->label_Freq, ui->comboBox_Type,
                ui->comboBox_slope, ui->lineEdit_Freq, ui->horizontalSlider_Freq});
    if (responseCurve())
        connect(responseCurve(), &CTouchViewPEQ::sigDataChange, this, &View_LCut::updataLCut);
}

View_LCut::~View_LCut()
{
    delete ui;
}

// Only the index and the frequency of a drag step are passed on; Q and gain are dropped.
void View_LCut::updataLCut(int i, int F, int Q, int G)
{
    Q_UNUSED(Q);
    Q_UNUSED(G);
    curveMoved(i, F);
}
