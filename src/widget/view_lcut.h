#ifndef VIEW_LCUT_H
#define VIEW_LCUT_H

#include "cutfilterview.h"

namespace Ui {
class View_LCut;
}

// The low cut (the channel's high-pass filter) of the current output channel.
class View_LCut : public CutFilterView
{
    Q_OBJECT

public:
    // The curve is the main window's; the panel only talks to it.
    explicit View_LCut(CTouchViewPEQ *curve, QWidget *parent = nullptr);
    ~View_LCut() override;

public slots:
    // A drag step on the response curve; acts on the low-cut handle only.
    void updataLCut(int i, int F, int Q, int G);

private:
    Ui::View_LCut *ui;
};

#endif // VIEW_LCUT_H
