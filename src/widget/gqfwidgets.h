#ifndef GQFWIDGETS_H
#define GQFWIDGETS_H

class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;
class Ui_View_GQF;

// Reaches the band editor's widgets by band index (0..30) instead of by 31 names each. It holds
// no data: every member takes the form whose widgets it picks. The accessors give null for an
// index outside 0..30; the range setters act on the bands first..last inclusive, clipped to
// 0..30, and do nothing when last is below first.
class GqfWidgets
{
public:
    GqfWidgets() {}

    QLineEdit *LineEditFreq(int i, Ui_View_GQF *ui) const;
    QLineEdit *LineEditGain(int i, Ui_View_GQF *ui) const;
    QCheckBox *CheckBoxStaus(int i, Ui_View_GQF *ui) const;
    QSlider *SliderGain(int i, Ui_View_GQF *ui) const;
    QLineEdit *LineEditQValue(int i, Ui_View_GQF *ui) const;
    QLabel *LabelTitle(int i, Ui_View_GQF *ui) const;

    void EnableFreq(int first, int last, Ui_View_GQF *ui, bool on) const;
    void EnableGain(int first, int last, Ui_View_GQF *ui, bool on) const;
    void EnableSlider(int first, int last, Ui_View_GQF *ui, bool on) const;
    void EnableQValue(int first, int last, Ui_View_GQF *ui, bool on) const;
    void EnableTitle(int first, int last, Ui_View_GQF *ui, bool on) const;

    void ShowFreq(int first, int last, Ui_View_GQF *ui, bool on) const;
    void ShowGain(int first, int last, Ui_View_GQF *ui, bool on) const;
    void ShowSlider(int first, int last, Ui_View_GQF *ui, bool on) const;
    void ShowQValue(int first, int last, Ui_View_GQF *ui, bool on) const;
    void ShowTitle(int first, int last, Ui_View_GQF *ui, bool on) const;
    void ShowStaus(int first, int last, Ui_View_GQF *ui, bool on) const;
};

#endif // GQFWIDGETS_H
