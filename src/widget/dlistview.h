#ifndef DLISTVIEW_H
#define DLISTVIEW_H

#include <QListView>

class QScrollBar;

// A list view with a slim styled scroll bar and a second, separate vertical bar that can mirror
// it: wire the view's own bar's rangeChanged() to rangeChanged() and the extra bar's
// valueChanged() to ScrollBarValueChanged().
class DListView : public QListView
{
    Q_OBJECT

public:
    explicit DListView(QWidget *parent = nullptr);
    ~DListView() override;

public slots:
    // The extra bar takes this range and the own bar's page step; it shows only while there is
    // something to scroll.
    void rangeChanged(int min, int max);
    // Dragging the extra bar's slider scrolls the view; other value changes are ignored.
    void ScrollBarValueChanged(int num);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QScrollBar *extraBar;
    QScrollBar *ownBar;
};

#endif // DLISTVIEW_H
