#ifndef CUTFILTERVIEW_H
#define CUTFILTERVIEW_H

#include "alldata.h"
#include "typedfield.h"

#include <QWidget>

class CTouchViewPEQ;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

// Accepts a corner frequency as the field shows it ("1001Hz") or as a bare number ("1000"):
// an integer 0..20000 in the C locale, optionally followed by its unit. No group separators, so
// a German "1.000" is never read as 1, nor as 1000.
class CutFreqValidator : public WholeNumberValidator
{
public:
    explicit CutFreqValidator(QObject *parent);

    State validate(QString &input, int &pos) const override;
    // The frequency in Hz of an acceptable text; ok false for anything else.
    int hertz(const QString &text, bool *ok) const;
};

// The behaviour both cut filter panels share. Each panel builds its own form and hands its widgets
// over; which filter of the channel it edits, the curve handle and the frame come from a Filter.
// The panel keeps no value of its own: the current channel's record in AllData holds them.
class CutFilterView : public QWidget
{
    Q_OBJECT

public:
    struct Filter
    {
        qint32 ChannelRecord::*freq;
        quint8 ChannelRecord::*type;
        quint8 ChannelRecord::*slope;
        int curveKey;      // the corner's handle on the response curve
        int curveFilter;   // the curve's filter selector
        int frameType;     // AllData::FrameType
        int item;          // the frame's item byte, also its acknowledgement code
        const char *title; // source text in the "QLabel" context
    };

    struct Form
    {
        QLabel *title;
        QLabel *type;
        QLabel *slope;
        QLabel *freq;
        QComboBox *typeBox;
        QComboBox *slopeBox;
        QLineEdit *freqEdit;
        QSlider *slider;
    };

signals:
    void CommunicationWrite(const QByteArray &flag, const QByteArray &frame);

public slots:
    // Refills the widgets from the current channel; sends nothing, leaves the curve alone.
    void refreshFromData();
    // The run-time language refresh of the texts and the type rows.
    void translateUI();

    void on_comboBox_Type_currentIndexChanged(int index);
    void on_comboBox_slope_currentIndexChanged(int index);
    void on_lineEdit_Freq_editingFinished();
    void on_horizontalSlider_Freq_valueChanged(int value);

protected:
    CutFilterView(const Filter &filter, CTouchViewPEQ *curve, QWidget *parent);
    ~CutFilterView() override;

    // Called by the panel once its form is set up: validator, popup look and the first refresh.
    void attachForm(const Form &widgets);
    CTouchViewPEQ *responseCurve() const { return curve; }
    // A drag step of the curve; only the panel's own handle counts.
    void curveMoved(int i, int F);

private:
    static ChannelRecord &current() { return AllData::ChOUT[AllData::CurrentCH]; }
    template <typename T> void copyToLinked(T ChannelRecord::*field);
    void send();
    void showFreq(int index);

    const Filter filter;
    CTouchViewPEQ *curve; // the main window's, shared with the other editors
    Form form{};
    CutFreqValidator *validator = nullptr;
    bool ready = false;
};

#endif // CUTFILTERVIEW_H
