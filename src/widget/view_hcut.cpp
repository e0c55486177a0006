/*
 * Gives the shared cut-filter panel its high-cut side: a constant set of member pointers, curve
 * key and command goes to the base class. A curve drag comes back through updataHCut() into
 * curveMoved().
 */
#include "view_hcut.h"
#include "ui_view_hcut.h"

#include "ctouchviewpeq.h"
#include "curvemath.h"

namespace {

// QT_TRANSLATE_NOOP only marks the title for extraction; the pointer stored here is still the
// untranslated literal.
const CutFilterView::Filter HighCut{&ChannelRecord::HCutFreq,
                                    &ChannelRecord::HCutType,
                                    &ChannelRecord::HCutSlope,
                                    CurveMath::HighCutKey,
                                    1,
                                    AllData::CmdHCut,
                                    3,
                                    QT_TRANSLATE_NOOP("QLabel", "低通滤波器")};

} // namespace

View_HCut::View_HCut(CTouchViewPEQ *curve, QWidget *parent)
    : CutFilterView(HighCut, curve, parent), ui(new Ui::View_HCut)
{
    ui->setupUi(this);
    // The widgets exist only once setupUi() has run, so the base gets them here.
    attachForm({ui->label_Title, ui->label_Type, ui->label_slope, ui->label_Freq, ui->comboBox_Type,
                ui->comboBox_slope, ui->lineEdit_Freq, ui->horizontalSlider_Freq});
    if (responseCurve())
        connect(responseCurve(), &CTouchViewPEQ::sigDataChange, this, &View_HCut::updataHCut);
}

View_HCut::~View_HCut()
{
    delete ui;
}

void View_HCut::updataHCut(int i, int F, int Q, int G)
{
    Q_UNUSED(Q);
    Q_UNUSED(G);
    curveMoved(i, F);
}
