#include "itemdelegate.h"

#include <QApplication>
#include <QComboBox>
#include <QList>
#include <QListView>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// Draws as the application's style does, but hands arrows a palette that lives on. The style
// caches the arrows it draws under the identity of the option's palette, and a style sheet that
// gives a combo box its own background hands every paint of the box a freshly changed copy of the
// palette: each paint stored one more arrow that was never found again, until some ten thousand of
// them had filled the pixmap cache and pushed out everything else in it. An equal palette kept
// here lets a paint find the arrow of the one before.
class ArrowCacheStyle : public QProxyStyle
{
public:
    ArrowCacheStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        const bool arrow = element == PE_IndicatorArrowUp || element == PE_IndicatorArrowDown ||
                           element == PE_IndicatorArrowLeft || element == PE_IndicatorArrowRight;
        // Only a plain option can be copied whole.
        if (!arrow || option == nullptr || option->type != QStyleOption::SO_Default) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        QStyleOption lasting(*option);
        lasting.palette = keptEqualTo(option->palette);
        QProxyStyle::drawPrimitive(element, &lasting, painter, widget);
    }

private:
    const QPalette &keptEqualTo(const QPalette &palette) const
    {
        for (const QPalette &one : kept) {
            if (one == palette && one.currentColorGroup() == palette.currentColorGroup())
                return one;
        }
        // A box has a handful of looks (normal, under the mouse, open, disabled); the bound only
        // keeps an unforeseen stream of palettes from growing the list.
        if (kept.size() == MaxKept)
            kept.removeFirst();
        kept.append(palette);
        return kept.constLast();
    }

    static constexpr int MaxKept = 16;
    mutable QList<QPalette> kept;
};

QStyle *arrowCacheStyle()
{
    // One for all boxes, gone with the application.
    static QPointer<QStyle> style;
    if (style.isNull()) {
        style = new ArrowCacheStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

} // namespace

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
    // First, so that the new view below is styled once, through the box's final style.
    box->setStyle(arrowCacheStyle());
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
