#include "cutfilterview.h"

#include "ctouchviewpeq.h"
#include "itemdelegate.h"
#include "viewteardown.h"
#include "wheelstep.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QSlider>

namespace {

Q_LOGGING_CATEGORY(lcCutFilter, "veltra.view.cut", QtInfoMsg)

const QLatin1String Unit("Hz");

// Strips the unit (or the start of it) and the blanks before it; true when only part of the
// unit was there.
bool chopUnit(QString &text)
{
    bool partial = false;
    if (text.endsWith(Unit, Qt::CaseInsensitive)) {
        text.chop(Unit.size());
    } else if (text.endsWith(QLatin1Char('h'), Qt::CaseInsensitive)) {
        text.chop(1);
        partial = true;
    }
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return partial;
}

QString label(const char *source)
{
    return QCoreApplication::translate("QLabel", source);
}

} // namespace

CutFreqValidator::CutFreqValidator(QObject *parent) : WholeNumberValidator(0, 20000, parent) {}

QValidator::State CutFreqValidator::validate(QString &input, int &pos) const
{
    QString number = input;
    const bool partialUnit = chopUnit(number);
    int numberPos = qMin(pos, int(number.size()));
    const State state = WholeNumberValidator::validate(number, numberPos);
    if (state == Acceptable && partialUnit)
        return Intermediate;
    return state;
}

int CutFreqValidator::hertz(const QString &text, bool *ok) const
{
    QString number = text.trimmed();
    const bool partialUnit = chopUnit(number);
    bool parsed = false;
    const int hz = locale().toInt(number, &parsed);
    if (ok)
        *ok = parsed && !partialUnit && hz >= bottom() && hz <= top();
    return hz;
}

CutFilterView::CutFilterView(const Filter &filter, CTouchViewPEQ *curve, QWidget *parent)
    : QWidget(parent), filter(filter), curve(curve)
{
    // A QWidget subclass paints its style sheet background only when asked to.
    setAttribute(Qt::WA_StyledBackground);
}

CutFilterView::~CutFilterView()
{
    detachFromChildren(this);
}

void CutFilterView::attachForm(const Form &widgets)
{
    form = widgets;
    validator = new CutFreqValidator(this);
    form.freqEdit->setValidator(validator);
    // The form also hands editingFinished to the slot by its name; that call only ever finds a
    // text already taken or put back, which the slot leaves alone.
    TypedField::watch(
        form.freqEdit, this, [this] { on_lineEdit_Freq_editingFinished(); },
        [this] { showFreq(current().*filter.freq); });
    ItemDelegate::applyPopupLook(form.typeBox, this);
    ItemDelegate::applyPopupLook(form.slopeBox, this);
    ItemDelegate::fitToWidestRow(form.slopeBox);
    // A sideways scroll is no edit, not even over the horizontal slider; a touchpad's notch steps
    // as a wheel's does.
    WheelStep::guard(form.typeBox);
    WheelStep::guard(form.slopeBox);
    WheelStep::guard(form.slider);
    refreshFromData();
}

template <typename T> void CutFilterView::copyToLinked(T ChannelRecord::*field)
{
    const int ch = AllData::CurrentCH;
    for (int other : AllData::LinkPartners(ch))
        AllData::ChOUT[other].*field = AllData::ChOUT[ch].*field;
}

void CutFilterView::send()
{
    // One frame, for the current channel only; what the links copied stays in the model.
    emit CommunicationWrite(AllData::FrameFlag(filter.item),
                            AllData::GetFrame(filter.frameType, AllData::CurrentCH, filter.item));
}

void CutFilterView::showFreq(int index)
{
    form.freqEdit->setText(QString::number(AllData::IndexToFreq(index)) + Unit);
}

void CutFilterView::on_comboBox_Type_currentIndexChanged(int index)
{
    if (!ready)
        return;
    ChannelRecord &rec = current();
    rec.*filter.type = quint8(index + 1);
    if (curve)
        curve->setCutFilter(filter.curveFilter, rec.*filter.type, rec.*filter.slope);
    copyToLinked(filter.type);
    send();
}

void CutFilterView::on_comboBox_slope_currentIndexChanged(int index)
{
    if (!ready)
        return;
    ChannelRecord &rec = current();
    rec.*filter.slope = quint8(index);
    if (curve)
        curve->setCutFilter(filter.curveFilter, rec.*filter.type, rec.*filter.slope);
    copyToLinked(filter.slope);
    send();
}

void CutFilterView::on_lineEdit_Freq_editingFinished()
{
    // Focus leaving an untouched field also finishes an edit; only typing changes the value.
    if (!ready || !form.freqEdit->isModified())
        return;
    bool ok = false;
    const int hz = validator->hertz(form.freqEdit->text(), &ok);
    if (!ok)
        return;
    ready = false;
    qCDebug(lcCutFilter) << "on_lineEdit_Freq_editingFinished" << hz;
    const int index = hz < 20 ? 0 : qMin(AllData::FreqToIndex(hz), int(AllData::FreqIndexMax));
    current().*filter.freq = index;
    form.slider->setValue(index);
    if (curve)
        curve->setBandParam(filter.curveKey, index, 0, 0);
    copyToLinked(filter.freq);
    // The grid rounds the typed value down; show what is stored. This also clears the modified
    // flag, so the editingFinished that the focus change below raises does nothing.
    showFreq(index);
    form.freqEdit->clearFocus();
    send();
    ready = true;
}

void CutFilterView::on_horizontalSlider_Freq_valueChanged(int value)
{
    if (!ready)
        return;
    ready = false;
    qCDebug(lcCutFilter) << "on_horizontalSlider_Freq_valueChanged" << value;
    current().*filter.freq = value;
    showFreq(value);
    if (curve)
        curve->setBandParam(filter.curveKey, value, 0, 0);
    copyToLinked(filter.freq);
    send();
    ready = true;
}

void CutFilterView::curveMoved(int i, int F)
{
    if (i != filter.curveKey)
        return;
    // The curve is where the change came from: it is not told again.
    ready = false;
    current().*filter.freq = F;
    showFreq(F);
    form.slider->setValue(F);
    copyToLinked(filter.freq);
    send();
    ready = true;
}

void CutFilterView::refreshFromData()
{
    ready = false;
    const ChannelRecord &rec = current();
    form.typeBox->setCurrentIndex(rec.*filter.type - 1);
    form.slopeBox->setCurrentIndex(rec.*filter.slope);
    form.slider->setValue(rec.*filter.freq);
    showFreq(rec.*filter.freq);
    ready = true;
}

void CutFilterView::translateUI()
{
    ready = false;
    form.title->setText(label(filter.title));
    form.slope->setText(label("斜率"));
    form.freq->setText(label("频率"));
    form.type->setText(label("类型"));
    const int row = form.typeBox->currentIndex();
    form.typeBox->clear();
    form.typeBox->addItems({label("巴特沃斯"), label("贝塞尔"), label("宁克")});
    form.typeBox->setCurrentIndex(row);
    ItemDelegate::fitToWidestRow(form.typeBox);
    ready = true;
}
