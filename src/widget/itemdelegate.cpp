#include "itemdelegate.h"

#include <QComboBox>
#include <QListView>
#include <QPalette>

ItemDelegate::ItemDelegate(QObject *parent) : QItemDelegate(parent) {}

ItemDelegate::~ItemDelegate() = default;

void ItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    QStyleOptionViewItem look(option);
    look.state &= ~QStyle::State_HasFocus;
    look.palette.setBrush(QPalette::All, QPalette::Highlight, QBrush(QColor(230, 230, 230, 90)));
    look.palette.setBrush(QPalette::All, QPalette::Text, QBrush(QColor(230, 230, 230)));
    QItemDelegate::paint(painter, look, index);
}

void ItemDelegate::applyPopupLook(QComboBox *box, QObject *owner)
{
    // Every change of style makes a list view lay out all its rows again, and inside the
    // program's styled windows each such change also runs the style sheets of the box's
    // ancestors: the view gets its own sheet and delegate while it has neither parent nor rows,
    // and joins the box once.
    auto *view = new QListView;
    view->setStyleSheet(QStringLiteral(
        "QListView{    border:1px solid rgb(80, 80, 80);    background-color: rgba(80, 80, "
        "80,230);    color:rgb(255,255,255);  }"));
    view->setItemDelegate(new ItemDelegate(owner));
    box->setView(view);
    // A popup that was never shown has no native window yet: its flags need not go through
    // setWindowFlags(), which would re-parent it and style the popup and its rows all over again.
    QWidget *popup = view->window();
    const Qt::WindowFlags flags = Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
    if (popup->testAttribute(Qt::WA_WState_Created))
        popup->setWindowFlags(flags);
    else
        popup->overrideWindowFlags(flags);
    popup->setAttribute(Qt::WA_TranslucentBackground);
}

void ItemDelegate::fitToWidestRow(QComboBox *box)
{
    // Frame, padding and the drop-down arrow of the program's combo box style.
    constexpr int Chrome = 36;
    int widest = 0;
    for (int i = 0; i < box->count(); ++i)
        widest = qMax(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
    box->setMinimumWidth(widest + Chrome);
}
