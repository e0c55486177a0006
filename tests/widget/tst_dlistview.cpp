// The list view's extra scroll bar: hidden at first, following the view's range, scrolling the
// view while its slider is held.

#include "dlistview.h"

#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

namespace {

// The extra bar is the view's only direct child scroll bar; the view's own bars sit in their
// containers.
QScrollBar *extraBar(DListView &view)
{
    const auto bars = view.findChildren<QScrollBar *>(QString(), Qt::FindDirectChildrenOnly);
    return bars.size() == 1 ? bars.first() : nullptr;
}

} // namespace

class tst_DListView : public QObject
{
    Q_OBJECT

private slots:
    void construction()
    {
        DListView view;
        QScrollBar *extra = extraBar(view);
        QVERIFY(extra);
        QCOMPARE(extra->orientation(), Qt::Vertical);
        QVERIFY(extra->isHidden());
        QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(view.verticalScrollBar()->sizeHint().width(), 14);
    }

    void rangeShowsAndHidesTheExtraBar()
    {
        DListView view;
        QScrollBar *extra = extraBar(view);
        view.verticalScrollBar()->setPageStep(7);
        view.rangeChanged(0, 10);
        QVERIFY(!extra->isHidden());
        QCOMPARE(extra->minimum(), 0);
        QCOMPARE(extra->maximum(), 10);
        QCOMPARE(extra->pageStep(), 7);
        view.rangeChanged(0, 0);
        QVERIFY(extra->isHidden());
    }

    // Wired up, the extra bar follows the view's range, and dragging it scrolls the view.
    void extraBarMirrorsTheView()
    {
        DListView view;
        QScrollBar *own = view.verticalScrollBar();
        QScrollBar *extra = extraBar(view);
        connect(own, &QScrollBar::rangeChanged, &view, &DListView::rangeChanged);
        connect(extra, &QScrollBar::valueChanged, &view, &DListView::ScrollBarValueChanged);

        QStringList rows;
        for (int i = 0; i < 200; ++i)
            rows << QStringLiteral("row %1").arg(i);
        QStringListModel model(rows);
        view.setModel(&model);
        view.resize(160, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(QTest::qWaitFor([&] { return own->maximum() > 0 && !extra->isHidden(); }));
        QCOMPARE(extra->maximum(), own->maximum());
        QCOMPARE(extra->pageStep(), own->pageStep());

        extra->setSliderDown(true);
        extra->setValue(5);
        QCOMPARE(own->value(), 5);
        extra->setSliderDown(false);
        extra->setValue(9);
        QCOMPARE(own->value(), 5);

        model.setStringList({QStringLiteral("one row")});
        QVERIFY(QTest::qWaitFor([&] { return extra->isHidden(); }));
    }
};

QTEST_MAIN(tst_DListView)
#include "tst_dlistview.moc"
