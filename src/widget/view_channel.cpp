/*
 * Keeps the mixer strips and the settings in AllData in step, in both directions. A widget's
 * signal enters a slot, which writes AllData, updates the affected widgets and hands one frame out
 * through CommunicationWrite; updataChannel goes the other way and fills the widgets from AllData.
 * Both directions can fire the same widget signals, so the flag ready is held false while code
 * fills the widgets, and the slots that edit a setting return at once when they find it false.
 * Typed volumes have a second guard, the line edit's modified flag, which setText clears. Choosing
 * a link reference copies that channel over others and then announces the change with selectCH.
 */
#include "view_channel.h"
#include "ui_view_channel.h"

#include "alldata.h"
#include "ctouchviewpeq.h"
#include "itemdelegate.h"
#include "looks.h"
#include "typedfield.h"
#include "viewteardown.h"
#include "wheelstep.h"

#include <QLoggingCategory>

#include <array>

namespace {

// The threshold is info, so the qCDebug lines below stay silent until a logging rule enables this
// category.
Q_LOGGING_CATEGORY(lcChannel, "veltra.view.channel", QtInfoMsg)

const QString SelectedLook =
    QStringLiteral("QToolButton{background-color:rgb(49,49,117);border:1px solid rgb(220,220,220);"
                   "color:rgb(220,220,220);border-radius:1px;padding:1px 2px;}");

const QString LinkOnLook = QStringLiteral("QLabel{color:rgb(255,127,39);}");

QString phaseLook(int phase)
{
    return QStringLiteral("QPushButton{image:url(:/File/img/%1);border:1px solid "
                          "rgb(176,226,255);background-color:transparent;}")
        .arg(phase != 0 ? QStringLiteral("phase1.png") : QStringLiteral("phase2.png"));
}

QString muteLook(int mute)
{
    return QStringLiteral("QPushButton{image:url(:/File/img/%1);border:none;"
                          "background-color:transparent;}")
        .arg(mute != 0 ? QStringLiteral("mute2.png") : QStringLiteral("mute1.png"));
}

// The source text is itself the lookup key in the "QLabel" context and is returned unchanged when
// no translation matches, so rewording a literal here cuts it off from its translations.
QString label(const char *text)
{
    return QCoreApplication::translate("QLabel", text);
}

// Any nonzero value counts as on and goes to 0; only 0 becomes AllData::On.
int toggled(int value)
{
    return value == 0 ? AllData::On : 0;
}

// Numbers are typed the same way on every system: no group separators, C digits.
QLocale volumeLocale()
{
    QLocale c = QLocale::c();
    // Rejecting separators makes a text such as "1,000" fail to convert instead of being read as a
    // number.
    c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return c;
}

// Gives null for an index outside 0..N-1; the sign is tested before the cast, because -1 as
// std::size_t would be a huge index. The accessors below pass that null on and the code here uses
// their result unchecked, so an index must be valid before it gets this far.
template <typename T, std::size_t N> T *pick(const std::array<T *, N> &widgets, int i)
{
    return i >= 0 && i < int(N) ? widgets[std::size_t(i)] : nullptr;
}

} // namespace

// ready starts out false from its initialiser, so signals fired while the form is being built find
// the editing slots closed. The closing updataChannel call fills the widgets and then opens them.
View_Channel::View_Channel(CTouchViewPEQ *curve, QWidget *parent)
    : QWidget(parent), curve(curve), ui(new Ui::View_Channel)
{
    ui->setupUi(this);

    // One validator, owned by this widget, serves the master field and the channel fields. Its
    // 0..80 must match the limits that the typed-volume slots test again.
    volValidator = new WholeNumberValidator(0, 80, this);
    ui->LineEdit_Main_Vol->setValidator(volValidator);
    // The form also hands editingFinished to the slot by its name; that call only ever finds a
    // text already taken or put back, which the slot leaves alone.
    TypedField::watch(
        ui->LineEdit_Main_Vol, this, [this] { on_LineEdit_Main_Vol_editingFinished(); },
        [this] { ui->LineEdit_Main_Vol->setText(QString::number(AllData::MainVol)); });

    for (int p = 0; p < 4; ++p)
        ItemDelegate::applyPopupLook(linkCombo(p), this);
    ItemDelegate::applyPopupLook(ui->comboBox_All_Link, this);

    // A sideways scroll over a volume or a link is no edit; a touchpad's notch is one step, as a
    // wheel's is. A link copies one channel's whole set-up over others, so it is no wheel's
    // to switch on the way down the window: it takes the wheel only once clicked or tabbed to.
    for (int n = 0; n < AllData::ChannelCount; ++n)
        WheelStep::guard(volSlider(n));
    WheelStep::guard(ui->verticalSlider_Main_Vol);
    for (int p = 0; p < 4; ++p)
        WheelStep::guard(linkCombo(p), WheelStep::WhenFocused);
    WheelStep::guard(ui->comboBox_All_Link, WheelStep::WhenFocused);

    // n and p are captured by value, so each lambda keeps its own channel or pair number after the
    // loop has moved on.
    for (int n = 0; n < AllData::ChannelCount; ++n) {
        connect(selectButton(n), &QToolButton::clicked, this, [this, n] { PageSelect(n); });
        connect(phaseButton(n), &QPushButton::clicked, this, [this, n] { slot_Phase(n); });
        connect(muteButton(n), &QPushButton::clicked, this, [this, n] { slot_Mute(n); });
        connect(volSlider(n), &QSlider::valueChanged, this,
                [this, n](int v) { slot_SliderVol(n, v); });
        volEdit(n)->setValidator(volValidator);
        TypedField::watch(
            volEdit(n), this, [this, n] { slot_EditVol(n); }, [this, n] { showVolText(n); });
    }
    for (int p = 0; p < 4; ++p) {
        connect(linkCombo(p), &QComboBox::currentIndexChanged, this,
                [this, p](int i) { slot_combox(p, i); });
    }

    ready = false;
    updataChannel();
}

View_Channel::~View_Channel()
{
    // The child widgets outlive this body: the base class destroys them after ui is freed. A late
    // signal from one of them would enter a slot that reads ui, so this step has to come before
    // the delete.
    detachFromChildren(this);
    delete ui;
}

QToolButton *View_Channel::selectButton(int n) const
{
    return pick(std::array{ui->toolButton_CH1, ui->toolButton_CH2, ui->toolButton_CH3,
                           ui->toolButton_CH4, ui->toolButton_CH5, ui->toolButton_CH6,
                           ui->toolButton_CH7, ui->toolButton_CH8},
                n);
}

QSlider *View_Channel::volSlider(int n) const
{
    return pick(std::array{ui->verticalSlider_CH1_Vol, ui->verticalSlider_CH2_Vol,
                           ui->verticalSlider_CH3_Vol, ui->verticalSlider_CH4_Vol,
                           ui->verticalSlider_CH5_Vol, ui->verticalSlider_CH6_Vol,
                           ui->verticalSlider_CH7_Vol, ui->verticalSlider_CH8_Vol},
                n);
}

QLineEdit *View_Channel::volEdit(int n) const
{
    return pick(std::array{ui->LineEdit_CH1_Vol, ui->LineEdit_CH2_Vol, ui->LineEdit_CH3_Vol,
                           ui->LineEdit_CH4_Vol, ui->LineEdit_CH5_Vol, ui->LineEdit_CH6_Vol,
                           ui->LineEdit_CH7_Vol, ui->LineEdit_CH8_Vol},
                n);
}

QPushButton *View_Channel::phaseButton(int n) const
{
    return pick(std::array{ui->pushButton_CH1_Phase, ui->pushButton_CH2_Phase,
                           ui->pushButton_CH3_Phase, ui->pushButton_CH4_Phase,
                           ui->pushButton_CH5_Phase, ui->pushButton_CH6_Phase,
                           ui->pushButton_CH7_Phase, ui->pushButton_CH8_Phase},
                n);
}

QPushButton *View_Channel::muteButton(int n) const
{
    return pick(std::array{ui->pushButton_CH1_Mute, ui->pushButton_CH2_Mute,
                           ui->pushButton_CH3_Mute, ui->pushButton_CH4_Mute,
                           ui->pushButton_CH5_Mute, ui->pushButton_CH6_Mute,
                           ui->pushButton_CH7_Mute, ui->pushButton_CH8_Mute},
                n);
}

// p counts pairs, not channels: pair p joins channels 2p and 2p + 1, so p = 1 is CH3 and CH4.
QComboBox *View_Channel::linkCombo(int p) const
{
    return pick(std::array{ui->comboBox_CH1_CH2_Link, ui->comboBox_CH3_CH4_Link,
                           ui->comboBox_CH5_CH6_Link, ui->comboBox_CH7_CH8_Link},
                p);
}

QLabel *View_Channel::linkLabel(int p) const
{
    return pick(std::array{ui->label_Link_CH1_CH2, ui->label_Link_CH3_CH4, ui->label_Link_CH5_CH6,
                           ui->label_Link_CH7_CH8},
                p);
}

void View_Channel::send(int flag, const QByteArray &frame)
{
    emit CommunicationWrite(AllData::FrameFlag(flag), frame);
}

void View_Channel::showPhase(int n)
{
    setLook(phaseButton(n), phaseLook(AllData::ChOUT[n].Phase));
}

void View_Channel::showMute(int n)
{
    setLook(muteButton(n), muteLook(AllData::ChOUT[n].Mute));
}

// Call it with ready false, since setValue fires slot_SliderVol when the number changes. The
// slider limits a value to its own range, while the text shows the stored number as it is.
void View_Channel::showVol(int n)
{
    volSlider(n)->setValue(AllData::ChOUT[n].Vol);
    showVolText(n);
}

// Also the restore step of a channel's field: it puts the stored number back over the typed text,
// and setText clears the modified flag along with it.
void View_Channel::showVolText(int n)
{
    volEdit(n)->setText(QString::number(AllData::ChOUT[n].Vol));
}

void View_Channel::showMasterMute()
{
    setLook(ui->pushButton_Main_Mute, muteLook(AllData::MainMute));
}

void View_Channel::showLinkLabels()
{
    for (int p = 0; p < 4; ++p)
        setLook(linkLabel(p), AllData::PairLink[p] != 0 ? LinkOnLook : QString());
    setLook(ui->label_Link_All_Link, AllData::AllLink != 0 ? LinkOnLook : QString());
}

void View_Channel::updataChannel()
{
    // Moving the sliders and combo boxes below emits their change signals. With ready true, a
    // combo box set to a stored link would run slot_combox, copy one channel over its partner and
    // send a frame, merely for being shown.
    ready = false;

    for (int n = 0; n < AllData::ChannelCount; ++n)
        setLook(selectButton(n), n == AllData::CurrentCH ? SelectedLook : QString());

    // CurrentCH is checked before it indexes ChOUT, and EqCount is cut to 0..BandCount so that the
    // curve is not given a band count beyond what a record holds.
    if (curve && AllData::CurrentCH >= 0 && AllData::CurrentCH < AllData::ChannelCount) {
        const ChannelRecord &rec = AllData::ChOUT[AllData::CurrentCH];
        curve->setParam(rec, qBound(0, int(rec.EqCount), AllData::BandCount));
    }

    for (int n = 0; n < AllData::ChannelCount; ++n) {
        showPhase(n);
        showMute(n);
        showVol(n);
    }

    showLinkLabels();
    for (int p = 0; p < 4; ++p)
        linkCombo(p)->setCurrentIndex(AllData::PairLink[p]);
    ui->comboBox_All_Link->setCurrentIndex(AllData::AllLink);

    showMasterMute();
    ui->LineEdit_Main_Vol->setText(QString::number(AllData::MainVol));
    ui->verticalSlider_Main_Vol->setValue(AllData::MainVol);

    // Set to true outright, not put back to its earlier value: a caller that held ready false has
    // lost that guard once this method returns.
    ready = true;
}

void View_Channel::translateUI()
{
    ready = false;

    static const char *const Reference[AllData::ChannelCount] = {
        "以CH1为基准", "以CH2为基准", "以CH3为基准", "以CH4为基准",
        "以CH5为基准", "以CH6为基准", "以CH7为基准", "以CH8为基准"};
    for (int p = 0; p < 4; ++p) {
        QComboBox *box = linkCombo(p);
        // Clearing and refilling a box changes its index to -1 and then to 0. Unguarded, that 0
        // would be stored as "link off" and sent, so ready is false here and the selection is put
        // back from PairLink afterwards.
        box->clear();
        // The row number is the value stored in PairLink: 0 is off, 1 takes the pair's first
        // channel as reference, 2 its second. For p = 1 the rows name CH3 and CH4.
        box->addItems({label("关"), label(Reference[2 * p]), label(Reference[2 * p + 1])});
        box->setCurrentIndex(AllData::PairLink[p]);
    }
    ui->comboBox_All_Link->clear();
    // Four references are enough, because the whole-car link copies among the first four channels
    // only.
    ui->comboBox_All_Link->addItems({label("关"), label(Reference[0]), label(Reference[1]),
                                     label(Reference[2]), label(Reference[3])});
    ui->comboBox_All_Link->setCurrentIndex(AllData::AllLink);
    // The header's spacers give way before a reference row is cut.
    for (QComboBox *box :
         {linkCombo(0), linkCombo(1), linkCombo(2), linkCombo(3), ui->comboBox_All_Link})
        ItemDelegate::fitToWidestRow(box);

    ui->toolButton_Main->setText(label("主音量"));

    static const char *const FullRange[AllData::ChannelCount] = {"CH1", "CH2", "CH3", "CH4",
                                                                 "CH5", "CH6", "CH7", "CH8"};
    static const char *const ThreeWay[AllData::ChannelCount] = {
        "前左高频 CH1",   "前右高频 CH2",   "前左中频 CH3", "前右中频 CH4",
        "前左中低频 CH5", "前右中低频 CH6", "左超低 CH7",   "右超低 CH8"};
    // The names depend on FreqModeFlag, so this method must also run again after a change of
    // frequency mode, not only after a change of language.
    for (int n = 0; n < AllData::ChannelCount; ++n)
        selectButton(n)->setText(label(AllData::FreqModeFlag != 0 ? ThreeWay[n] : FullRange[n]));

    ui->label_Link_All_Link->setText(label("整车联调："));
    static const char *const PairLabels[4] = {"CH1,CH2联调：", "CH3,CH4联调：", "CH5,CH6联调：",
                                              "CH7,CH8联调："};
    for (int p = 0; p < 4; ++p)
        linkLabel(p)->setText(label(PairLabels[p]));

    ready = true;
}

void View_Channel::PageSelect(int n)
{
    if (n < 0 || n >= AllData::ChannelCount)
        return;
    // Stored first, because updataChannel reads CurrentCH for the highlighted button and the
    // curve, and receivers of selectCH should find the new channel in place.
    AllData::CurrentCH = n;
    updataChannel();
    emit selectCH();
}

void View_Channel::slot_Phase(int num)
{
    qCDebug(lcChannel) << "num==" << num;
    if (!ready)
        return;
    // Phase does not follow a link: only this channel is flipped, whatever its partners are set
    // to.
    AllData::ChOUT[num].Phase = toggled(AllData::ChOUT[num].Phase);
    showPhase(num);
    send(0x06, AllData::GetFrame(AllData::CmdPhase, num));
}

void View_Channel::slot_Mute(int num)
{
    if (!ready)
        return;
    // Partners take this channel's new value instead of flipping their own. If this channel is at
    // 0 and a partner is already muted, both end up muted; they do not swap.
    const int mute = toggled(AllData::ChOUT[num].Mute);
    AllData::ChOUT[num].Mute = mute;
    for (int other : AllData::LinkPartners(num)) {
        AllData::ChOUT[other].Mute = mute;
        showMute(other);
    }
    showMute(num);
    send(0x05, AllData::GetFrame(AllData::CmdMute, num));
}

// The caller must hold ready false: setValue on this slider or a partner's re-enters
// slot_SliderVol, which would otherwise store and send again for each slider moved.
void View_Channel::storeVol(int n, int vol)
{
    AllData::ChOUT[n].Vol = vol;
    volSlider(n)->setValue(vol);
    volEdit(n)->setText(QString::number(vol));
    for (int other : AllData::LinkPartners(n)) {
        AllData::ChOUT[other].Vol = vol;
        showVol(other);
    }
}

void View_Channel::slot_SliderVol(int num, int value)
{
    if (!ready)
        return;
    ready = false;
    storeVol(num, value);
    send(0x04, AllData::GetFrame(AllData::CmdVol, num));
    ready = true;
}

void View_Channel::slot_EditVol(int num)
{
    QLineEdit *edit = volEdit(num);
    // A focus-out on an untouched field (or one the validator merely fixed up) is no edit.
    if (!ready || !edit->isModified())
        return;
    bool ok = false;
    const int vol = volumeLocale().toInt(edit->text(), &ok);
    // An empty text fails the conversion and "81" fails the range test; either way the model stays
    // as it was and nothing is sent.
    if (!ok || vol < 0 || vol > 80)
        return;
    ready = false;
    storeVol(num, vol);
    // Losing the focus can finish the edit a second time. By now ready is false and storeVol's
    // setText has cleared the modified flag, so that second call does nothing.
    edit->clearFocus();
    send(0x04, AllData::GetFrame(AllData::CmdVol, num));
    ready = true;
}

void View_Channel::slot_combox(int num, int index)
{
    qCDebug(lcChannel) << "num==" << num << "index==" << index;
    if (!ready || num < 0 || num > 3 || index < 0 || index > 2)
        return;
    // Stored before updataChannel runs, because that method sets the combo box from PairLink and
    // would turn it back to the old choice.
    AllData::PairLink[num] = index;
    if (index == 0) {
        for (int p = 0; p < 4; ++p) {
            if (AllData::PairLink[p] == 0)
                linkLabel(p)->setStyleSheet(QString());
        }
        // Switching a link off copies nothing: both channels keep the values they have, so there
        // is no need for a refresh or for selectCH.
        send(num + 1, AllData::GetFrame(AllData::CmdPairLink, 0x08, num));
        return;
    }
    // Row 1 is the pair's even channel index and row 2 the odd one; XOR with 1 gives the other
    // half. For num = 1 and index = 2 the source is 2 * 1 + 2 - 1 = 3, and 3 ^ 1 = 2, so CH4 is
    // copied over CH3.
    const int source = 2 * num + index - 1;
    AllData::CopyChannel(source, source ^ 1);
    updataChannel();
    send(num + 1, AllData::GetFrame(AllData::CmdPairLink, 0x08, num));
    // The band, cut and delay views show the copied values at once.
    emit selectCH();
}

void View_Channel::on_comboBox_All_Link_currentIndexChanged(int index)
{
    qCDebug(lcChannel) << "index==" << index;
    if (!ready || index < 0 || index > 4)
        return;
    AllData::AllLink = index;
    if (index == 0) {
        ui->label_Link_All_Link->setStyleSheet(QString());
        send(0x05, AllData::GetFrame(AllData::CmdAllLink));
        return;
    }
    // Row index names channel index - 1 as the source: index 3 copies channel 2 (CH3) over
    // channels 0 to 3. CH5 to CH8 are not touched.
    for (int other = 0; other < 4; ++other)
        AllData::CopyChannel(index - 1, other);
    updataChannel();
    send(0x05, AllData::GetFrame(AllData::CmdAllLink));
    emit selectCH();
}

void View_Channel::on_pushButton_Main_Mute_clicked()
{
    if (!ready)
        return;
    AllData::MainMute = toggled(AllData::MainMute);
    showMasterMute();
    send(0x02, AllData::GetFrame(AllData::CmdMainMute));
}

void View_Channel::on_verticalSlider_Main_Vol_valueChanged(int value)
{
    if (!ready)
        return;
    ready = false;
    AllData::MainVol = value;
    ui->LineEdit_Main_Vol->setText(QString::number(value));
    send(0x01, AllData::GetFrame(AllData::CmdMainVol));
    ready = true;
}

void View_Channel::on_LineEdit_Main_Vol_editingFinished()
{
    QLineEdit *edit = ui->LineEdit_Main_Vol;
    if (!ready || !edit->isModified())
        return;
    bool ok = false;
    const int vol = volumeLocale().toInt(edit->text(), &ok);
    if (!ok || vol < 0 || vol > 80)
        return;
    ready = false;
    AllData::MainVol = vol;
    // Moving the slider fires its valueChanged slot; with ready false that call is dropped, so a
    // typed volume sends one frame and not two.
    ui->verticalSlider_Main_Vol->setValue(vol);
    // Writes the number back in its plain form, so "007" becomes "7", and clears the modified flag
    // before clearFocus can finish the edit again.
    edit->setText(QString::number(vol));
    edit->clearFocus();
    send(0x01, AllData::GetFrame(AllData::CmdMainVol));
    ready = true;
}
