#ifndef ITEMDELEGATE_H
#define ITEMDELEGATE_H

#include <QItemDelegate>

class QComboBox;

// Draws the rows of the program's dark, translucent combo box popups: light grey text, a faint
// light-grey band for the selected row (in a popup also the row under the mouse), no focus frame.
class ItemDelegate : public QItemDelegate
{
public:
    explicit ItemDelegate(QObject *parent);
    ~ItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // Gives a combo box the program's popup look: a list view of its own as the box's view, a
    // translucent frameless popup window, the dark view style and a new ItemDelegate owned by
    // `owner` (the window or view that owns the box). The box draws with the application's style,
    // through a proxy that lets the style find the box's drop-down arrow in its cache again.
    static void applyPopupLook(QComboBox *box, QObject *owner);
    // Keeps a combo box at least as wide as its widest row and the box's own frame and arrow,
    // so a layout short of room squeezes its spacers or neighbours before it cuts a row.
    static void fitToWidestRow(QComboBox *box);
};

#endif // ITEMDELEGATE_H
