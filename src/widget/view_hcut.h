#ifndef VIEW_HCUT_H
#define VIEW_HCUT_H

#include "cutfilterview.h"

namespace Ui {
class View_HCut;
}

// The high cut (the channel's low-pass filter) of the current output channel.
class View_HCut : public CutFilterView
{
    Q_OBJECT

public:
    // The curve is the main window's; the panel only talks to it.
    explicit View_HCut(CTouchViewPEQ *curve, QWidget *parent = nullptr);
    ~View_HCut() override;

public slots:
    // A drag step on the response curve; acts on the high-cut handle only.
    void updataHCut(int i, int F, int Q, int G);

private:
    Ui::View_HCut *ui;
};

#endif // VIEW_HCUT_H
