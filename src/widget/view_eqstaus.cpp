/*
 * Handles the settings that reach across the whole equaliser. A click changes the records or mode
 * flags in AllData, updates the button and the curve, emits a signal for the other editors and
 * sends one frame; refreshButtons and FreqModeChange show the stored state without sending. Reset
 * and bypass also write to the linked channels, while the frequency mode rewrites the cut filters
 * of all channels. The curve pointer may be null and is tested before use.
 */
#include "view_eqstaus.h"
#include "ui_view_eqstaus.h"
#include "looks.h"

#include "alldata.h"
#include "ctouchviewpeq.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcEqStaus, "veltra.view.eqstaus", QtInfoMsg)

const QString BypassLook = QStringLiteral(
    "QToolButton{border:1px solid rgb(220,220,220);color:rgb(220,220,220);border-radius:1px;"
    "padding:1px 2px;background-color:rgb(49,49,117);}"
    "QToolButton:hover{background-color:rgb(39,49,100);}");

QString label(const char *text)
{
    return QCoreApplication::translate("QLabel", text);
}

// Bands in use on a record, never more than the record holds.
int bandsOf(const ChannelRecord &rec)
{
    // A count below 0 gives 0 and one above BandCount gives BandCount, so loops bounded by this
    // stay inside the record's arrays.
    return qBound(0, int(rec.EqCount), AllData::BandCount);
}

struct Crossover
{
    int lowFreqHz;
    int highFreqHz;
    // Doubles as a switch: 0 means the channel has no high cut in full-range mode, and any other
    // value is the slope used with highFreqHz.
    int highSlopeFullRange;
};

// Per channel: the three-way corners, and the full-range high-cut slope (the sub and bass
// outputs keep their high cut in full-range mode).
constexpr Crossover Layout[AllData::ChannelCount] = {
    {2200, 20000, 0}, {2200, 20000, 0}, {600, 1500, 0}, {600, 1500, 0},
    {20, 500, 3},     {20, 500, 3},     {20, 100, 3},   {20, 100, 3}};

} // namespace

// setupUi connects the on_..._clicked slots by name. The last call is the real click handler: it
// flips FreqModeFlag and rewrites the cuts of all channels, but its frame reaches nobody, since no
// outside receiver can be connected yet.
View_EQStaus::View_EQStaus(CTouchViewPEQ *curve, QWidget *parent)
    : QWidget(parent), curve(curve), ui(new Ui::View_EQStaus)
{
    ui->setupUi(this);
    refreshButtons();
    // The program starts in the three-way layout until a device's state is loaded.
    on_toolButton_FreqMode_clicked();
}

View_EQStaus::~View_EQStaus()
{
    delete ui;
}

void View_EQStaus::send(int flag, const QByteArray &frame)
{
    emit CommunicationWrite(AllData::FrameFlag(flag), frame);
}

void View_EQStaus::showCurrentChannel()
{
    // CurrentCH is used as an index without a check, so it must name an existing channel here.
    const ChannelRecord &rec = AllData::ChOUT[AllData::CurrentCH];
    if (curve)
        curve->setParam(rec, bandsOf(rec));
}

void View_EQStaus::showBypassLook(int byPass)
{
    setLook(ui->toolButton_ByPass, byPass != 0 ? BypassLook : QString());
}

void View_EQStaus::setEqModeText()
{
    ui->toolButton_EqMode->setText(AllData::EqModeFlag == 1 ? label("图示EQ") : label("参量EQ"));
}

void View_EQStaus::setFreqModeText()
{
    ui->toolButton_FreqMode->setText(AllData::FreqModeFlag != 0 ? label("三分频")
                                                                : label("全频模式"));
}

// Emits EqMode although the flag has not changed, so that receivers read it again after a load.
void View_EQStaus::refreshButtons()
{
    const int byPass = AllData::ChOUT[AllData::CurrentCH].ByPass;
    showBypassLook(byPass);
    if (curve)
        curve->setEqByPass(byPass);
    qCDebug(lcEqStaus) << "全三值：" << AllData::FreqModeFlag;
    setEqModeText();
    if (curve)
        curve->refresh();
    emit EqMode();
    setFreqModeText();
}

void View_EQStaus::FreqModeChange()
{
    emit LabelChange(AllData::FreqModeFlag);
    setFreqModeText();
    showCurrentChannel();
    emit FreqMode();
}

void View_EQStaus::translateUI()
{
    qCDebug(lcEqStaus) << "模式调用完成重载EQstaus语言";
    ui->toolButton_Reset->setText(label("重置EQ"));
    ui->toolButton_ByPass->setText(label("直通EQ"));
    setEqModeText();
    setFreqModeText();
}

void View_EQStaus::on_toolButton_Reset_clicked()
{
    const int ch = AllData::CurrentCH;
    const ChannelRecord &rec = AllData::ChOUT[ch];
    QVector<int> targets = AllData::LinkPartners(ch);
    targets.prepend(ch);
    const int n = bandsOf(rec);
    for (int to : targets) {
        ChannelRecord &dst = AllData::ChOUT[to];
        // The smaller of the two band counts applies: with 31 bands here and 15 on a partner, only
        // the partner's first 15 are written.
        for (int b = 0; b < qMin(n, bandsOf(dst)); ++b) {
            dst.Staus[b] = 0;
            // Gain is stored as 0..240 for -12..+12 dB in 0.1 dB steps, so 120 is 0 dB. Q is
            // stored in tenths, so 43 is 4.3.
            dst.Gain[b] = 120;
            dst.QValue[b] = 43;
            // The record holds an index into the frequency scale, not hertz, hence the conversion.
            dst.Freq[b] = AllData::FreqToIndex(ResetBandFreq[b]);
        }
    }
    showCurrentChannel();
    emit ResetEQ();
    send(0x08, AllData::GetFrame(AllData::CmdEqReset, ch));
}

void View_EQStaus::on_toolButton_ByPass_clicked()
{
    const int ch = AllData::CurrentCH;
    ChannelRecord &rec = AllData::ChOUT[ch];
    rec.ByPass = rec.ByPass == 0 ? AllData::On : 0;
    showBypassLook(rec.ByPass);
    if (curve)
        curve->setEqByPass(rec.ByPass);

    // Only the bands in use: the hidden bands of CH7 and CH8 keep their state, so the band
    // editor's search for an active band never finds one the user cannot see.
    QVector<int> targets = AllData::LinkPartners(ch);
    targets.prepend(ch);
    const int n = bandsOf(rec);
    for (int to : targets) {
        ChannelRecord &dst = AllData::ChOUT[to];
        dst.ByPass = rec.ByPass;
        // Staus 0 marks an active band. Writing all bands in use keeps ByPass in agreement with
        // them, but single switches are lost: if only band 3 was off, two clicks leave it active
        // like the rest.
        for (int b = 0; b < qMin(n, bandsOf(dst)); ++b)
            dst.Staus[b] = rec.ByPass;
    }
    send(0x09, AllData::GetFrame(AllData::CmdByPass, ch));
    emit EqByPass();
}

void View_EQStaus::on_toolButton_EqMode_clicked()
{
    AllData::EqModeFlag = AllData::EqModeFlag == 0 ? 1 : 0;
    setEqModeText();
    if (curve)
        curve->refresh();
    emit EqMode();
    send(0x03, AllData::GetFrame(AllData::CmdEqMode, 0x09));
}

void View_EQStaus::on_toolButton_FreqMode_clicked()
{
    AllData::FreqModeFlag = AllData::FreqModeFlag == 0 ? 1 : 0;
    const bool threeWay = AllData::FreqModeFlag != 0;
    emit LabelChange(AllData::FreqModeFlag);
    setFreqModeText();

    // The cuts are overwritten in both directions, so hand-set cut values do not come back when
    // the mode is switched back.
    for (int ch = 0; ch < AllData::ChannelCount; ++ch) {
        ChannelRecord &rec = AllData::ChOUT[ch];
        const Crossover &x = Layout[ch];
        if (threeWay) {
            rec.LCutType = 1;
            rec.HCutType = 1;
            rec.LCutSlope = 3;
            rec.HCutSlope = 3;
            rec.LCutFreq = AllData::FreqToIndex(x.lowFreqHz);
            rec.HCutFreq = AllData::FreqToIndex(x.highFreqHz);
        } else {
            rec.LCutType = 3;
            rec.HCutType = 3;
            rec.LCutSlope = 0;
            rec.HCutSlope = quint8(x.highSlopeFullRange);
            rec.LCutFreq = 0;
            // CH7 keeps its high cut at 100 Hz with slope 3; CH1 has slope 0 and gets the top of
            // the scale instead.
            rec.HCutFreq = x.highSlopeFullRange != 0 ? AllData::FreqToIndex(x.highFreqHz)
                                                     : AllData::FreqIndexMax;
        }
    }
    // The curve and the receivers of FreqMode come after the loop, so that they read the new cuts.
    showCurrentChannel();
    emit FreqMode();
    send(0x04, AllData::GetFrame(AllData::CmdFreqMode, 0x09));
}
