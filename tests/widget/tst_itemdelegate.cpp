// The combo popup rows: light text, a faint light band for the selected row, no focus frame.

#include "itemdelegate.h"

#include <QComboBox>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPixmapCache>
#include <QStandardItemModel>
#include <QTest>
#include <QWindow>

#include <utility>

class tst_ItemDelegate : public QObject
{
    Q_OBJECT

private:
    // One row painted by the delegate over the popup's dark background.
    static QImage paintRow(QStyle::State state)
    {
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("■■■■■■■■")));
        QImage img(200, 24, QImage::Format_ARGB32);
        img.fill(QColor(80, 80, 80));
        QPainter painter(&img);
        ItemDelegate delegate(nullptr);
        QStyleOptionViewItem option;
        option.rect = img.rect();
        option.state = state | QStyle::State_Enabled;
        option.palette.setColor(QPalette::Text, Qt::black);
        option.palette.setColor(QPalette::Highlight, Qt::blue);
        option.palette.setColor(QPalette::HighlightedText, QColor(230, 230, 230));
        delegate.paint(&painter, option, model.index(0, 0));
        return img;
    }

    // The main window's rule for its combo boxes: a background and a border of its own.
    static QString boxSheet()
    {
        return QStringLiteral("QComboBox{background-color:rgb(92,102,126);border:1px solid "
                              "rgb(220,220,220);color:rgb(220,220,220);}");
    }

    static int countColour(const QImage &img, QRgb rgb)
    {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += (img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
        return n;
    }

private slots:
    void unselectedRowHasLightTextOnTheDarkBackground()
    {
        const QImage img = paintRow(QStyle::State_None);
        QVERIFY(countColour(img, qRgb(230, 230, 230)) > 0);
        QCOMPARE(countColour(img, qRgb(0, 0, 0)), 0);
        QCOMPARE(img.pixel(img.width() - 2, img.height() / 2), qRgb(80, 80, 80));
    }

    void selectedRowIsAFaintLightBandWithoutFocusFrame()
    {
        const QImage focused = paintRow(QStyle::State_Selected | QStyle::State_HasFocus);
        const QImage plain = paintRow(QStyle::State_Selected);
        // 230 at alpha 90 over 80: 80 + (230 - 80) * 90 / 255 = 133 (within rounding).
        const QColor band(focused.pixel(1, 1));
        QVERIFY2(qAbs(band.red() - 133) <= 2 && band.red() == band.blue(), qPrintable(band.name()));
        QCOMPARE(countColour(focused, qRgb(0, 0, 255)), 0);
        QCOMPARE(focused, plain); // the focus state draws nothing of its own
    }

    void comboBoxGetsThePopupLook_data()
    {
        QTest::addColumn<bool>("openedBefore");
        QTest::newRow("popup never shown") << false;
        // Its native window exists already and must take the new flags too.
        QTest::newRow("popup shown before") << true;
    }

    void comboBoxGetsThePopupLook()
    {
        QFETCH(bool, openedBefore);
        QComboBox box;
        box.addItems({QStringLiteral("a"), QStringLiteral("b")});
        if (openedBefore) {
            box.show();
            box.showPopup();
            QVERIFY(QTest::qWaitFor([&box] { return box.view()->window()->isVisible(); }));
            box.hidePopup();
            QVERIFY(box.view()->window()->windowHandle());
        }
        QObject owner;
        ItemDelegate::applyPopupLook(&box, &owner);
        auto *view = qobject_cast<QListView *>(box.view());
        QVERIFY(view);
        QVERIFY(dynamic_cast<ItemDelegate *>(view->itemDelegate()));
        QCOMPARE(view->itemDelegate()->parent(), &owner);
        QVERIFY(view->window()->testAttribute(Qt::WA_TranslucentBackground));
        const Qt::WindowFlags popupFlags =
            Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
        QCOMPARE(view->window()->windowFlags(), popupFlags);
        QVERIFY(view->styleSheet().contains(QStringLiteral("rgba(80, 80, 80,230)")));

        // The native popup window has those flags when the list opens.
        box.show();
        box.showPopup();
        QVERIFY(QTest::qWaitFor([view] { return view->window()->isVisible(); }));
        QVERIFY(view->window()->windowHandle());
        QCOMPARE(view->window()->windowHandle()->flags() & popupFlags, popupFlags);
        box.hidePopup();
    }

    void boxWithThePopupLookLooksTheSame()
    {
        QWidget window;
        // A disabled box in its own colour, so that an arrow drawn in another state's colours
        // shows.
        window.setStyleSheet(boxSheet() +
                             QStringLiteral("QComboBox:disabled{color:rgb(100,100,100);}"));
        QObject owner;
        QList<std::pair<QComboBox *, QComboBox *>> pairs;
        for (bool enabled : {true, false}) {
            auto *plain = new QComboBox(&window);
            auto *styled = new QComboBox(&window);
            for (QComboBox *box : {plain, styled}) {
                box->addItems({QStringLiteral("以CH1为基准"), QStringLiteral("关")});
                box->setGeometry(0, 40 * (2 * int(pairs.size()) + (box == styled)), 120, 26);
                box->setEnabled(enabled);
            }
            ItemDelegate::applyPopupLook(styled, &owner);
            pairs.append(std::make_pair(plain, styled));
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const auto &[plain, styled] : pairs)
            QCOMPARE(styled->grab().toImage(), plain->grab().toImage());
    }

    void paintingABoxAgainFindsItsArrowInThePixmapCache()
    {
        QWidget window;
        window.setStyleSheet(boxSheet());
        auto *box = new QComboBox(&window);
        box->addItems({QStringLiteral("a"), QStringLiteral("b")});
        QObject owner;
        ItemDelegate::applyPopupLook(box, &owner);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // A small cache with a marker that nothing uses again: it is the first to go once
        // the paints store more than the cache holds.
        const int limit = QPixmapCache::cacheLimit();
        QPixmapCache::clear();
        QPixmapCache::setCacheLimit(64);
        QPixmap marker(4, 4);
        marker.fill(Qt::red);
        QVERIFY(QPixmapCache::insert(QStringLiteral("marker"), marker));
        for (int i = 0; i < 200; ++i)
            box->repaint();
        QPixmap found;
        const bool kept = QPixmapCache::find(QStringLiteral("marker"), &found);
        QPixmapCache::setCacheLimit(limit);
        QVERIFY2(kept, "the paints filled the pixmap cache");
    }
};

QTEST_MAIN(tst_ItemDelegate)
#include "tst_itemdelegate.moc"
