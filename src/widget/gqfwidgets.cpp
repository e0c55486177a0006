/*
 * Turns a band index into one of the form's numbered widgets through constant tables of pointers
 * to members, so callers can loop over bands. The tables are all expanded from the same list of
 * numbers, so index i means the widget with the suffix i + 1 in each of them. The accessors for a
 * single widget go through pick() and the range setters through forRange(). The form is passed
 * with each call, so nothing here remembers a widget and one object can serve several forms.
 */
#include "gqfwidgets.h"

#include "ui_view_gqf.h"

#include <algorithm>
#include <iterator>

namespace {

// The form names its widgets band by band; these tables turn a band index into the member.
// clang-format off
#define GQF_BANDS(X) \
    X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) \
    X(17) X(18) X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31)

// `member` is the name of a one-argument macro that GQF_BANDS applies to each number in turn, so
// entry 0 comes from X(1) and entry 30 from X(31). The entries name members, not widgets, and so
// need no form to exist yet.
#define GQF_TABLE(type, name, member) \
    type *Ui_View_GQF::*const name[] = { \
        GQF_BANDS(member) \
    };
// Each macro pastes the number onto a member name and supplies the comma between array entries:
// FREQ(7) becomes &Ui_View_GQF::lineEdit_Freq_7 and a comma. The spelling has to match the form's
// object names exactly, or the build stops here.
#define FREQ(k) &Ui_View_GQF::lineEdit_Freq_##k,
#define GAIN(k) &Ui_View_GQF::lineEdit_Gain_##k,
#define QVALUE(k) &Ui_View_GQF::lineEdit_QValue_##k,
#define SLIDER(k) &Ui_View_GQF::Slider__Gain_##k,
#define STAUS(k) &Ui_View_GQF::checkBox_staus_##k,
#define TITLE(k) &Ui_View_GQF::label_Title_##k,
GQF_TABLE(QLineEdit, freqFields, FREQ)
GQF_TABLE(QLineEdit, gainFields, GAIN)
GQF_TABLE(QLineEdit, qFields, QVALUE)
GQF_TABLE(QSlider, sliders, SLIDER)
GQF_TABLE(QCheckBox, boxes, STAUS)
GQF_TABLE(QLabel, titles, TITLE)
#undef FREQ
#undef GAIN
#undef QVALUE
#undef SLIDER
#undef STAUS
#undef TITLE
#undef GQF_TABLE
#undef GQF_BANDS
// clang-format on

template <typename W, std::size_t N>
W *pick(W *Ui_View_GQF::*const (&table)[N], int i, Ui_View_GQF *ui)
{
    // N is deduced from the table, so the bound follows its length: -1 and 31 both give null, and
    // so does a null form. Callers have to check the result before using it.
    if (ui == nullptr || i < 0 || i >= int(N))
        return nullptr;
    return ui->*table[i];
}

// `op` is a member of QWidget, the common base, so one template serves line edits, sliders, check
// boxes and labels alike.
template <typename W, std::size_t N>
void forRange(W *Ui_View_GQF::*const (&table)[N], int first, int last, Ui_View_GQF *ui,
              void (QWidget::*op)(bool), bool on)
{
    if (ui == nullptr)
        return;
    // Both ends are inclusive: -2..40 is clipped to 0..30, while 5..4 or a last of -1 runs no pass
    // at all. The cast keeps the arithmetic signed and gives std::min two arguments of the same
    // type.
    for (int i = std::max(first, 0); i <= std::min(last, int(N) - 1); ++i)
        ((ui->*table[i])->*op)(on);
}

} // namespace

// Two tables stand for all six here, because they share GQF_BANDS and so have the same length.
static_assert(std::size(freqFields) == 31 && std::size(titles) == 31, "one widget per band");

QLineEdit *GqfWidgets::LineEditFreq(int i, Ui_View_GQF *ui) const
{
    return pick(freqFields, i, ui);
}

QLineEdit *GqfWidgets::LineEditGain(int i, Ui_View_GQF *ui) const
{
    return pick(gainFields, i, ui);
}

QCheckBox *GqfWidgets::CheckBoxStaus(int i, Ui_View_GQF *ui) const
{
    return pick(boxes, i, ui);
}

QSlider *GqfWidgets::SliderGain(int i, Ui_View_GQF *ui) const
{
    return pick(sliders, i, ui);
}

QLineEdit *GqfWidgets::LineEditQValue(int i, Ui_View_GQF *ui) const
{
    return pick(qFields, i, ui);
}

QLabel *GqfWidgets::LabelTitle(int i, Ui_View_GQF *ui) const
{
    return pick(titles, i, ui);
}

void GqfWidgets::EnableFreq(int first, int last, Ui_View_GQF *ui, bool on) const
{
    forRange(freqFields, first, last, ui, &QWidget::setEnabled, on);
}

void GqfWidgets::EnableGain(int first, int last, Ui_View_GQF *ui, bool on) const
{
    forRange(gainFields, first, last, ui, &QWidget::setEnabled, on);
}

void GqfWidgets::EnableSlider(int first, int last, Ui_View_GQF *ui, bool on) const
{
    forRange(sliders, first, last, ui, &QWidget::setEnabled, on);
}

void GqfWidgets::EnableQValue(int first, int last, Ui_View_GQF *ui, bool on) const
{
    forRange(qFields, first, last, ui, &QWidget::setEnabled, on);
}

void GqfWidgets::EnableTitle(int first, int last, Ui_View_GQF *ui, bool on) const
{
    forRange(titles, first, last, ui, &QWidget::setEnabled, on);
}

void GqfWidgets::ShowFreq(int first, int last, Ui_View_GQF *ui, bool on) const
{
    forRange(freqFields, first, last, ui, &QWidget::setVisible, on);
}

void GqfWidgets::ShowGain(int first, int last, Ui_View_GQF *ui, bool on) const
{
    forRange(gainFields, first, last, ui, &QWidget::setVisible, on);
}

void GqfWidgets::ShowSlider(int first, int last, Ui_View_GQF *ui, bool on) const
{
    forRange(sliders, first, last, ui, &QWidget::setVisible, on);
}

void GqfWidgets::ShowQValue(int first, int last, Ui_View_GQF *ui, bool on) const
{
    forRange(qFields, first, last, ui, &QWidget::setVisible, on);
}

void GqfWidgets::ShowTitle(int first, int last, Ui_View_GQF *ui, bool on) const
{
    forRange(titles, first, last, ui, &QWidget::setVisible, on);
}

void GqfWidgets::ShowStaus(int first, int last, Ui_View_GQF *ui, bool on) const
{
    forRange(boxes, first, last, ui, &QWidget::setVisible, on);
}
