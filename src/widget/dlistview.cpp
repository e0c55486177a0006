/*
 * Gives a list view a styled vertical scroll bar and a second one, extraBar, that can mirror it.
 * rangeChanged copies the range and page step from the list's own bar to the extra one, and
 * ScrollBarValueChanged carries a drag the other way.
 */
#include "dlistview.h"

#include <QLoggingCategory>
#include <QScrollBar>

namespace {

Q_LOGGING_CATEGORY(lcListView, "veltra.view.dlist", QtInfoMsg)

const char kScrollBarStyle[] =
    "QScrollBar:vertical{width: 14px; background: rgba(0, 0, 0, 0%); margin: 0px;"
    " padding-top: 14px; padding-bottom: 14px;}"
    "QScrollBar::handle:vertical{width: 10px; margin-left: 2px; margin-right: 2px;"
    " border-radius: 4px; min-height: 20px; background: rgba(0, 0, 0, 25%);}"
    "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed"
    "{background: rgba(0, 0, 0, 50%);}"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
    "{background: rgba(0, 0, 0, 0%);}"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
    "{background: rgba(0, 0, 0, 0%);}"
    "QScrollBar::up-arrow:vertical{border-image: url(:/new/prefix1/image/up.png);}"
    "QScrollBar::down-arrow:vertical{border-image: url(:/new/prefix1/image/down.png);}";

} // namespace

DListView::DListView(QWidget *parent) : QListView(parent)
{
    qCDebug(lcListView) << "DListView created";
    extraBar = new QScrollBar(Qt::Vertical, this);
    extraBar->hide();
    // This pointer is kept for the view's lifetime; replacing the bar through setVerticalScrollBar
    // would delete the object it refers to.
    ownBar = verticalScrollBar();
    ownBar->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

DListView::~DListView() = default;

void DListView::rangeChanged(int min, int max)
{
    extraBar->setRange(min, max);
    extraBar->setPageStep(ownBar->pageStep());
    // A list that fits its viewport has a maximum of 0, which hides the extra bar.
    extraBar->setVisible(max > 0);
}

void DListView::ScrollBarValueChanged(int num)
{
    // Only a drag by the user counts. Value changes caused by setRange clamping are ignored, so
    // they do not scroll the list.
    if (extraBar->isSliderDown())
        ownBar->setValue(num);
}

void DListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
}
