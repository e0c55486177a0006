#include "view_gqf.h"

#include "alldata.h"
#include "ctouchviewpeq.h"
#include "looks.h"
#include "typedfield.h"
#include "ui_view_gqf.h"
#include "viewteardown.h"
#include "wheelstep.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

Q_LOGGING_CATEGORY(lcBandEditor, "veltra.view.gqf", QtInfoMsg)

const GqfWidgets View_GQF::GqfPicker;

namespace {

constexpr int Bands = AllData::BandCount;
constexpr int SubwooferBands = 15;
// Editor codes that tell the watched widgets apart: Q field, gain field, slider of a band.
constexpr int GainCodeBase = 40;
constexpr int SliderCodeBase = 100;

const QString TitleHighlight = QStringLiteral("color: rgb(85, 255, 0);font-weight:bold;");

ChannelRecord &current()
{
    return AllData::ChOUT[AllData::CurrentCH];
}

// Shortest form, up to six significant digits: -12, -0.3, 0, 1.5.
QString number(double v)
{
    return QString::number(v, 'g', 6);
}

// Numbers are typed as the program shows them, whatever the system's locale: a point for the
// decimals and no group separators, so "-0.3" never reads as -3.
QLocale typedLocale()
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    return c;
}

} // namespace

View_GQF::View_GQF(CTouchViewPEQ *curve, QWidget *parent)
    : QWidget(parent), curve(curve), ui(new Ui_View_GQF)
{
    ui->setupUi(this);
    ui->scrollArea->horizontalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal{height:12px;background:rgb(60, 60, 60);border:none;margin:0px;}"
        "QScrollBar::handle:horizontal{background:rgb(139, 90, 43);min-width:30px;"
        "border-radius:4px;margin:2px 0px;}"
        "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:0px;border:none;}"
        "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:none;}"));

    validator = new DecimalValidator(-99999, 99999, 1, this);

    for (int i = 0; i < Bands; ++i) {
        GqfPicker.SliderGain(i, ui)->installEventFilter(this);
        // A touchpad's notch moves a gain one step, as a wheel's notch does.
        WheelStep::guard(GqfPicker.SliderGain(i, ui));
    }

    // The widest texts must stay readable in whatever font stands in for Arial; when the columns
    // need more room than the view has, the scroll bar takes over.
    const auto fit = [](QLineEdit *field, const QString &widest) {
        const int frame = 2 * 2 + 2 * 1 + 2; // text margins, border, cursor
        field->setMinimumWidth(
            std::max(20, field->fontMetrics().horizontalAdvance(widest) + frame));
    };
    for (int i = 0; i < Bands; ++i) {
        fit(GqfPicker.LineEditFreq(i, ui), QStringLiteral("20000"));
        fit(GqfPicker.LineEditGain(i, ui), QStringLiteral("-11.9"));
        fit(GqfPicker.LineEditQValue(i, ui), QStringLiteral("14.9"));
    }

    // Lay the contents out once while the view is still hidden: the scroll area sizes them from
    // the minimum this computes, and a first layout that runs only when the area resizes them at
    // show time stays at the viewport's width, squeezing the legend and the last row.
    ui->scrollAreaWidgetContents->layout()->activate();

    // The legend's rows line up with the fields beside them.
    ui->label_998->setFixedHeight(GqfPicker.LineEditQValue(0, ui)->sizeHint().height());
    ui->label_999->setFixedHeight(GqfPicker.LineEditGain(0, ui)->sizeHint().height());
    ui->label_1000->setFixedHeight(GqfPicker.LineEditFreq(0, ui)->sizeHint().height());

    for (int i = 0; i < Bands; ++i) {
        QLineEdit *freq = GqfPicker.LineEditFreq(i, ui);
        QLineEdit *q = GqfPicker.LineEditQValue(i, ui);
        QLineEdit *gain = GqfPicker.LineEditGain(i, ui);
        QSlider *slider = GqfPicker.SliderGain(i, ui);
        QCheckBox *box = GqfPicker.CheckBoxStaus(i, ui);
        TypedField::watch(
            freq, this, [this, i] { LineEdit_Freq_slot(i); }, [this, i] { showFreq(i); });
        TypedField::watch(
            q, this, [this, i] { LineEdit_QValue_slot(i); }, [this, i] { showQ(i); });
        TypedField::watch(
            gain, this, [this, i] { LineEdit_Gain_slot(i); }, [this, i] { showGain(i); });
        connect(slider, &QSlider::valueChanged, this,
                [this, i](int value) { Slider_Gain_slot(i, value); });
        connect(box, &QCheckBox::clicked, this, [this, i](bool) { Check_Pass_slot(i); });
        freq->setValidator(validator);
        q->setValidator(validator);
        gain->setValidator(validator);
    }

    updataBands();

    if (curve) {
        connect(curve, &CTouchViewPEQ::sigDataChange, this,
                [this](int i, int F, int Q, int G) { updataFQG(i, F, Q, G); });
    }

    for (int i = 0; i < Bands; ++i) {
        GqfPicker.LineEditQValue(i, ui)->installEventFilter(this);
        GqfPicker.LineEditGain(i, ui)->installEventFilter(this);
    }
    // The range strip sits over the band columns, not over the legend beside them.
    ui->label->installEventFilter(this);
    titleBand = -1;
}

View_GQF::~View_GQF()
{
    detachFromChildren(this);
    delete ui;
}

void View_GQF::updataBands()
{
    ready = false;
    if (titleBand >= 0)
        SetTitleStyle(titleBand, QString());
    titleBand = -1;

    // The two subwoofer outputs carry 15 bands; the columns of the others stay in the layout.
    const bool all = AllData::CurrentCH < 6;
    const int n = all ? Bands : SubwooferBands;
    GqfPicker.ShowFreq(SubwooferBands, Bands - 1, ui, all);
    GqfPicker.ShowTitle(SubwooferBands, Bands - 1, ui, all);
    GqfPicker.ShowQValue(SubwooferBands, Bands - 1, ui, all);
    GqfPicker.ShowGain(SubwooferBands, Bands - 1, ui, all);
    GqfPicker.ShowSlider(SubwooferBands, Bands - 1, ui, all);
    GqfPicker.ShowStaus(SubwooferBands, Bands - 1, ui, all);

    for (int i = 0; i < n; ++i)
        showBand(i);
    EqMode();
    ready = true;
}

void View_GQF::updataview()
{
    ready = false;
    for (int i = 0; i < Bands; ++i)
        showBand(i);
    ready = true;
}

void View_GQF::EqMode()
{
    const bool graphic = AllData::EqModeFlag == 1;
    GqfPicker.EnableFreq(0, Bands - 1, ui, !graphic);
    GqfPicker.EnableQValue(0, Bands - 1, ui, !graphic);
    ui->widget_Mode->setVisible(graphic);
}

void View_GQF::translateUI()
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("QLabel", text); };
    ui->label->setText(tr("标号："));
    ui->label_998->setText(tr("Q值："));
    ui->label_999->setText(tr("增益(dB)："));
    ui->label_1000->setText(tr("频率(Hz)："));
    ui->label_1->setText(tr("超低音"));
    ui->label_2->setText(tr("低音"));
    ui->label_3->setText(tr("中低音"));
    ui->label_4->setText(tr("中音"));
    ui->label_5->setText(tr("中高音"));
    ui->label_6->setText(tr("高音"));
    ui->label_7->setText(tr("超高音"));
}

// --- edits ------------------------------------------------------------------------------------

void View_GQF::Slider_Gain_slot(int num, int value)
{
    if (!ready)
        return;
    ready = false;
    highlight(num);
    current().Gain[num] = quint8(std::clamp(value, 0, 240));
    tellCurve(num);
    showGain(num);
    commit(num, LinkGain);
    ready = true;
}

void View_GQF::LineEdit_Gain_slot(int num)
{
    storeTyped(num, GqfPicker.LineEditGain(num, ui), LinkGain, [this, num](double x) {
        x += 0.05; // a typed step lands on its own 0.1 dB step, not on the one below
        int gain = 0;
        if (x >= 12)
            gain = 240;
        else if (x <= -12)
            gain = 0;
        else
            gain = AllData::DbToGain(x);
        current().Gain[num] = quint8(gain);
        GqfPicker.SliderGain(num, ui)->setValue(gain);
    });
}

void View_GQF::LineEdit_QValue_slot(int num)
{
    storeTyped(num, GqfPicker.LineEditQValue(num, ui), LinkQ, [num](double x) {
        x += 0.05;
        int q = 0;
        if (x >= 15)
            q = 150;
        else if (x <= 0.3)
            q = 3;
        else
            q = AllData::ValueToQ(float(x));
        current().QValue[num] = quint8(q);
    });
}

void View_GQF::LineEdit_Freq_slot(int num)
{
    storeTyped(num, GqfPicker.LineEditFreq(num, ui), LinkFreq, [num](double x) {
        // Whole hertz: "1000.5" is 1000 Hz. The validator keeps the text within +-99999.
        const int hz = int(x);
        int index = 0;
        if (hz >= 20000)
            index = AllData::FreqIndexMax;
        else if (hz <= 20)
            index = 0;
        else
            index = AllData::FreqToIndex(hz);
        current().Freq[num] = index;
    });
}

void View_GQF::storeTyped(int num, QLineEdit *field, int fields,
                          const std::function<void(double)> &store)
{
    double x = 0;
    if (!ready || !takeTyped(field, &x))
        return;
    ready = false;
    highlight(num);
    store(x);
    tellCurve(num);
    if (fields & LinkGain)
        showGain(num);
    if (fields & LinkQ)
        showQ(num);
    if (fields & LinkFreq)
        showFreq(num);
    field->clearFocus();
    commit(num, fields);
    ready = true;
}

void View_GQF::GainStep(int i, int dir)
{
    if (!ready || i < 0 || i >= editableBands())
        return;
    ready = false;
    highlight(i);
    ChannelRecord &rec = current();
    rec.Gain[i] = quint8(std::clamp(rec.Gain[i] + (dir >= 1 ? 1 : -1), 0, 240));
    tellCurve(i);
    showGain(i);
    GqfPicker.SliderGain(i, ui)->setValue(rec.Gain[i]);
    commit(i, LinkGain);
    ready = true;
}

void View_GQF::QValueUp(QObject *field)
{
    stepQ(field, 1);
}

void View_GQF::QValueDown(QObject *field)
{
    stepQ(field, -1);
}

void View_GQF::stepQ(QObject *field, int dir)
{
    const int i = QValueIndex(field);
    if (!ready || i < 0 || i >= editableBands())
        return;
    ready = false;
    highlight(i);
    ChannelRecord &rec = current();
    rec.QValue[i] = quint8(std::clamp(rec.QValue[i] + dir, 3, 150));
    tellCurve(i);
    showQ(i);
    commit(i, LinkQ);
    ready = true;
}

void View_GQF::Check_Pass_slot(int num)
{
    if (!ready)
        return;
    ready = false;
    ChannelRecord &rec = current();
    // The box has already changed its own state; the model decides what the band becomes.
    rec.Staus[num] = rec.Staus[num] == 0 ? AllData::On : 0;
    // Only the bands the channel carries decide the bypass: the unused slots of a 15-band
    // channel would otherwise keep it active for ever.
    const int n = std::clamp(int(rec.EqCount), 0, Bands);
    rec.ByPass =
        std::any_of(rec.Staus, rec.Staus + n, [](quint8 s) { return s == 0; }) ? 0 : AllData::On;
    if (curve && num < editableBands())
        curve->setBandStaus(num, rec.Staus[num]);
    showGain(num);
    GqfPicker.SliderGain(num, ui)->setValue(rec.Gain[num]);
    commit(num, LinkStaus);
    emit GeqStaus();
    ready = true;
}

void View_GQF::updataFQG(int i, int F, int Q, int G)
{
    // The cut handles (100, 200) are not bands; they must not touch the editor's state.
    if (i < 0 || i >= editableBands())
        return;
    ready = false;
    highlight(i);
    ChannelRecord &rec = current();
    rec.Freq[i] = F;
    rec.Gain[i] = quint8(G);
    rec.QValue[i] = quint8(Q);
    GqfPicker.SliderGain(i, ui)->setValue(G);
    showGain(i);
    showFreq(i);
    showQ(i);
    commit(i, LinkFreq | LinkGain | LinkQ);
    ready = true;
}

// --- keys and wheel ---------------------------------------------------------------------------

bool View_GQF::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->label && event->type() == QEvent::Resize) {
        // The legend column's width changes with the language.
        ui->horizontalLayout_Mode->setContentsMargins(
            ui->label->width() + ui->horizontalLayout_Bands->spacing(), 0, 0, 0);
        return false;
    }
    const int code = EditorCode(watched);
    if (code < 0)
        return QWidget::eventFilter(watched, event);
    const bool isQ = code < Bands;
    const bool isGain = code >= GainCodeBase && code < GainCodeBase + Bands;
    const bool isSlider = code >= SliderCodeBase;
    // A field that graphic EQ mode has locked takes no step, whatever reaches this filter.
    const bool enabled = static_cast<QWidget *>(watched)->isEnabled();

    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        qCDebug(lcBandEditor) << "key" << Qt::Key(key->key()) << "on" << watched->objectName();
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            // Fields swallow the keys too: the text cursor is not walked with them.
            if (isSlider)
                moveBand(code - SliderCodeBase, key->key() == Qt::Key_Left ? -1 : 1);
            return true;
        case Qt::Key_Up:
            if (isQ && enabled)
                QValueUp(watched);
            break;
        case Qt::Key_Down:
            if (isQ && enabled)
                QValueDown(watched);
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (WheelStep::sideways(wheel)) {
            // Scrolling across moves the columns, not a value: the slider's own wheel handling
            // would take it as a step, so it goes past the band's widgets to the scroll area.
            wheel->ignore();
            return true;
        }
        // Sliders step through their own wheel handling, which edits through the slider path.
        if (isSlider || !enabled)
            return QWidget::eventFilter(watched, event);
        const int notches = WheelStep::notches(static_cast<QWidget *>(watched), wheel);
        for (int n = 0; n < qAbs(notches); ++n) {
            if (isQ)
                notches > 0 ? QValueUp(watched) : QValueDown(watched);
            else if (isGain)
                GainStep(code - GainCodeBase, notches > 0 ? 1 : -1);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void View_GQF::moveBand(int from, int dir)
{
    // Wrap among the bands this channel shows: on CH7 and CH8, band 15 and band 1 meet.
    const int n = editableBands();
    if (n <= 0)
        return;
    const int to = ((from + dir) % n + n) % n;
    FocusSlider(SliderCodeBase + to);
    if (curve)
        curve->selectBand(to);
}

int View_GQF::EditorCode(QObject *object) const
{
    if (object == nullptr)
        return -1;
    for (int i = 0; i < Bands; ++i) {
        if (object == GqfPicker.LineEditQValue(i, ui))
            return i;
        if (object == GqfPicker.LineEditGain(i, ui))
            return GainCodeBase + i;
        if (object == GqfPicker.SliderGain(i, ui))
            return SliderCodeBase + i;
    }
    return -1;
}

int View_GQF::QValueIndex(QObject *field) const
{
    const int code = EditorCode(field);
    return code >= 0 && code < Bands ? code : -1;
}

void View_GQF::FocusSlider(int code)
{
    if (QSlider *slider = GqfPicker.SliderGain(code - SliderCodeBase, ui))
        slider->setFocus(Qt::OtherFocusReason);
}

void View_GQF::SetTitleStyle(int i, const QString &sheet)
{
    if (QLabel *title = GqfPicker.LabelTitle(i, ui))
        setLook(title, sheet);
}

// --- helpers ----------------------------------------------------------------------------------

int View_GQF::editableBands() const
{
    const int shown = AllData::CurrentCH < 6 ? Bands : SubwooferBands;
    return std::clamp(std::min(shown, int(current().EqCount)), 0, Bands);
}

bool View_GQF::takeTyped(QLineEdit *field, double *value) const
{
    // Losing the focus can fix up and finish a text nobody typed; only the user's edits count.
    if (field == nullptr || !field->isModified())
        return false;
    bool ok = false;
    *value = typedLocale().toDouble(field->text(), &ok);
    return ok;
}

void View_GQF::highlight(int i)
{
    if (titleBand >= 0)
        SetTitleStyle(titleBand, QString());
    titleBand = i;
    SetTitleStyle(i, TitleHighlight);
}

void View_GQF::tellCurve(int i)
{
    const ChannelRecord &rec = current();
    if (curve && i < editableBands())
        curve->setBandParam(i, rec.Freq[i], rec.QValue[i], rec.Gain[i]);
}

void View_GQF::showBand(int i)
{
    const ChannelRecord &rec = current();
    showFreq(i);
    showQ(i);
    showGain(i);
    GqfPicker.SliderGain(i, ui)->setValue(rec.Gain[i]);
    GqfPicker.CheckBoxStaus(i, ui)->setChecked(rec.Staus[i] == 0);
}

void View_GQF::showGain(int i)
{
    GqfPicker.LineEditGain(i, ui)->setText(number(AllData::GainToDb(current().Gain[i])));
}

void View_GQF::showQ(int i)
{
    GqfPicker.LineEditQValue(i, ui)->setText(number(AllData::QToValue(current().QValue[i])));
}

void View_GQF::showFreq(int i)
{
    GqfPicker.LineEditFreq(i, ui)->setText(
        QString::number(AllData::IndexToFreq(current().Freq[i])));
}

void View_GQF::commit(int i, int fields)
{
    const int ch = AllData::CurrentCH;
    const ChannelRecord &rec = AllData::ChOUT[ch];
    // Linked channels follow in the model only: the frame carries this channel's band alone.
    for (int other : AllData::LinkPartners(ch)) {
        ChannelRecord &to = AllData::ChOUT[other];
        if (fields & LinkGain)
            to.Gain[i] = rec.Gain[i];
        if (fields & LinkQ)
            to.QValue[i] = rec.QValue[i];
        if (fields & LinkFreq)
            to.Freq[i] = rec.Freq[i];
        if (fields & LinkStaus) {
            to.Staus[i] = rec.Staus[i];
            to.ByPass = rec.ByPass;
        }
    }
    emit CommunicationWrite(AllData::FrameFlag(1), AllData::GetFrame(AllData::CmdBand, ch, 1, i));
}
