// The response curve widget under the offscreen platform: loading a channel, the setters, the
// layers, and the mouse (selection, cycling, drags and what they report).

#include "alldata.h"
#include "ctouchviewpeq.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace CurveMath;

namespace {

// 1045 x 395 gives a plot of 1000 x 360 pixels: 10 px per dB, the 0 dB line at y = 130, the
// -12 dB line (where the cut handles sit) at y = 250.
constexpr int TestW = 1045;
constexpr int TestH = 395;

class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

QPoint whole(QPointF p)
{
    return QPoint(int(std::floor(p.x() + 0.5)), int(std::floor(p.y() + 0.5)));
}

int lightness(const QImage &img, int x, int y)
{
    return qGray(img.pixel(x, y));
}

} // namespace

class TestCTouchViewPEQ : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadShowsOneHandlePerBand_data();
    void loadShowsOneHandlePerBand();
    void nothingIsDrawnBeforeAChannel();
    void setBandParam_data();
    void setBandParam();
    void setBandParamWithSameValuesDoesNothing();
    void cutFilterAndPassedBand();
    void editedBandOverCachedAreasMatchesAFullDrawing();
    void bypassWords();
    void gridLines();
    void resizeKeepsChannel();
    void layersLeftForLaterHoldEverySetterAndPress();
    void shelfAndSeveralBandsRebuildTheirAreas();
    void cutFreqFromPosition_data();
    void cutFreqFromPosition();

    void pressSelectsAndEmptyPlotClears();
    void clickCyclesThroughOverlappingHandles();
    void clickBesideTheSelectedHandleKeepsIt();
    void bandDragReportsValues();
    void bandDragKeepsStoredQ();
    void rightDragChangesQ_data();
    void rightDragChangesQ();
    void rightDragRefusedInGraphicMode();
    void rightDragOverACutSendsNothing_data();
    void rightDragOverACutSendsNothing();
    void arrowDrags_data();
    void arrowDrags();
    void arrowsNeedASelectedBand();
    void highCutDragStopsAtEdge();
    void clickedSignal_data();
    void clickedSignal();
    void disabledOnlyClicks();
    void valuesOutsideTheScalesStayDrawable();

    void dragShowsTheStoredValues_data();
    void dragShowsTheStoredValues();
    void pressOnAHandleTakesIt_data();
    void pressOnAHandleTakesIt();
    void arrowsDrawnAfterAnEditCanBeGrabbed_data();
    void arrowsDrawnAfterAnEditCanBeGrabbed();

private:
    ChannelRecord channel(int ch) const { return AllData::ChOUT[ch]; }
    QPoint handle(int key) const { return whole(view->handlePositions().value(key)); }
    void load(const ChannelRecord &rec) { view->setParam(rec, rec.EqCount); }
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(view.get(), b, {}, p);
    }
    void move(QPoint p) { QTest::mouseMove(view.get(), p); }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseRelease(view.get(), b, {}, p);
    }

    std::unique_ptr<CTouchViewPEQ> view;
};

void TestCTouchViewPEQ::init()
{
    AllData::LoadDefaults();
    view = std::make_unique<CTouchViewPEQ>();
    view->resize(TestW, TestH);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QCOMPARE(view->plotGeometry().plotW, 1000);
}

void TestCTouchViewPEQ::cleanup()
{
    view.reset();
    AllData::EqModeFlag = 0;
}

void TestCTouchViewPEQ::loadShowsOneHandlePerBand_data()
{
    QTest::addColumn<int>("ch");
    QTest::addColumn<int>("bands");
    QTest::newRow("CH1") << 0 << 31;
    QTest::newRow("CH7") << 6 << 15;
}

void TestCTouchViewPEQ::loadShowsOneHandlePerBand()
{
    QFETCH(int, ch);
    QFETCH(int, bands);
    ChannelRecord rec = channel(ch);
    rec.Gain[2] = 85; // -3.5 dB
    load(rec);

    QList<int> keys;
    for (int i = 0; i < bands; ++i) {
        keys << i;
    }
    keys << LowCutKey << HighCutKey;
    QCOMPARE(view->handlePositions().keys(), keys);
    QCOMPARE(view->selectedKey(), -1);
    QVERIFY(view->infoText().isEmpty());

    const Geometry &g = view->plotGeometry();
    const QPointF band2 = view->handlePositions().value(2);
    QCOMPARE(band2.y(), 165.0);
    QCOMPARE(band2.x(), toSingle(g.xOfFreq(AllData::IndexToFreq(rec.Freq[2]))));
    QCOMPARE(view->handlePositions().value(HighCutKey),
             QPointF(toSingle(g.xOfFreq(AllData::IndexToFreq(rec.HCutFreq))), 250.0));
    QCOMPARE(view->handlePositions().value(LowCutKey).y(), 250.0); // also while the filter is off
}

void TestCTouchViewPEQ::nothingIsDrawnBeforeAChannel()
{
    QVERIFY(!view->gridLayer().isNull());
    QCOMPARE(view->shownLayer(), view->gridLayer());
    view->refresh();
    QCOMPARE(view->shownLayer(), view->gridLayer());
    QVERIFY(view->handlePositions().isEmpty());
    view->resize(800, 300);
    QCOMPARE(view->shownLayer().size(), QSize(800, 300));
    QCOMPARE(view->shownLayer(), view->gridLayer());

    // There is no composite yet for the words to go over; the grid stands in, never a blank.
    view->setEqByPass(127);
    QCOMPARE(view->shownLayer().size(), QSize(800, 300));
    QVERIFY(view->shownLayer() != view->gridLayer());
    view->setEqByPass(0);
    QCOMPARE(view->shownLayer(), view->gridLayer());
}

void TestCTouchViewPEQ::setBandParam_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("F");
    QTest::addColumn<int>("Q");
    QTest::addColumn<int>("G");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QPointF>("pos");
    // FreqIndex 155 is 200 Hz, a third of the plot width from its left edge.
    QTest::newRow("band") << 5 << 155 << 20 << 85 << "F:200  G:-3.5  Q:2.0"
                          << QPointF(toSingle(X0 + 1000 / 3.0), 165);
    QTest::newRow("low cut") << int(LowCutKey) << 155 << 0 << 0 << "F:200"
                             << QPointF(toSingle(X0 + 1000 / 3.0), 250);
    QTest::newRow("high cut") << int(HighCutKey) << 0 << 0 << 0 << "F:20" << QPointF(X0, 250);
}

void TestCTouchViewPEQ::setBandParam()
{
    QFETCH(int, key);
    QFETCH(int, F);
    QFETCH(int, Q);
    QFETCH(int, G);
    QFETCH(QString, info);
    QFETCH(QPointF, pos);
    load(channel(0));
    view->setBandParam(key, F, Q, G);
    QCOMPARE(view->selectedKey(), key);
    QCOMPARE(view->infoText(), info);
    const QPointF got = view->handlePositions().value(key);
    QVERIFY2(std::abs(got.x() - pos.x()) < 1e-3 && got.y() == pos.y(),
             qPrintable(QStringLiteral("%1,%2").arg(got.x()).arg(got.y())));
    if (key < LowCutKey) {
        QCOMPARE(view->channelCopy().Freq[key], F);
        QCOMPARE(int(view->channelCopy().QValue[key]), Q);
        QCOMPARE(int(view->channelCopy().Gain[key]), G);
        // The selected band shows its Q arrows, placed by its Q.
        const float d = qArrowDistance(Q / 10.0);
        QCOMPARE(view->rightArrowRect(), QRectF(got.x() + d, got.y() - 10, 32, 20));
    } else {
        QCOMPARE(key == LowCutKey ? view->channelCopy().LCutFreq : view->channelCopy().HCutFreq, F);
    }
    // The information line is on the shown layer only, not on the saved composite.
    QVERIFY(view->shownLayer() != view->savedLayer());
}

void TestCTouchViewPEQ::setBandParamWithSameValuesDoesNothing()
{
    const ChannelRecord rec = channel(0);
    load(rec);
    PaintCounter counter;
    view->installEventFilter(&counter);
    view->setBandParam(3, rec.Freq[3], rec.QValue[3], rec.Gain[3]);
    view->setBandParam(HighCutKey, rec.HCutFreq, 0, 0);
    QCOMPARE(counter.paints, 0);
    QCOMPARE(view->selectedKey(), -1);

    // A key that is neither a band nor a cut stores nothing but still redraws.
    view->setBandParam(50, 1, 2, 3);
    QCOMPARE(counter.paints, 1);
    QCOMPARE(view->selectedKey(), -1);
    view->removeEventFilter(&counter);
}

void TestCTouchViewPEQ::cutFilterAndPassedBand()
{
    load(channel(0));
    const double y0 = view->plotGeometry().y0dB;
    const double lastY = view->totalCurve().elementAt(view->totalCurve().elementCount() - 1).y;
    QCOMPARE(lastY, toSingle(y0)); // both cuts off, every band at 0 dB: flat

    view->setCutFilter(1, 1, 1);
    QCOMPARE(view->curveState().highCut.q, (SectionQs{{0.707, 0, 0, 0}}));
    view->setCutFilter(0, 3, 4);
    QCOMPARE(view->curveState().lowCut.q, (SectionQs{{0.5412, 1.306, 0.5412, 1.306}}));
    view->setCutFilter(0, 7, 2); // unknown type: the sections stay
    QCOMPARE(view->curveState().lowCut.q, (SectionQs{{0.5412, 1.306, 0.5412, 1.306}}));
    QCOMPARE(int(view->channelCopy().LCutType), 7);
    view->setCutFilter(0, 7, 0); // off, whatever the type
    QCOMPARE(view->curveState().lowCut.q, (SectionQs{{0, 0, 0, 0}}));

    view->setBandParam(10, 155, 10, 200); // +8 dB at 200 Hz
    QVERIFY(!view->bandArea(10).isEmpty());
    const QPointF handleBefore = view->handlePositions().value(10);
    view->setBandStaus(10, 127);
    QVERIFY(view->bandArea(10).isEmpty());
    QCOMPARE(view->handlePositions().value(10), handleBefore);
    QCOMPARE(view->selectedKey(), 10);
}

void TestCTouchViewPEQ::editedBandOverCachedAreasMatchesAFullDrawing()
{
    // Edits of one band redraw only that band's area over a cached composite of the others; the
    // picture must be the one a complete drawing of the same channel gives.
    ChannelRecord rec = channel(0);
    for (int b = 0; b < AllData::BandCount; ++b) {
        rec.Gain[b] = quint8(20 + (b * 37) % 200);
        rec.QValue[b] = quint8(5 + (b * 13) % 60);
    }
    load(rec);
    view->setBandParam(9, 200, 20, 230);
    view->setBandParam(9, 400, 40, 10);
    view->setBandStaus(20, 127);
    view->setBandParam(9, 600, 9, 180);
    press(QPoint(500, 60)); // drop the selection; the edited band stays the only changed one
    release(QPoint(500, 60));

    CTouchViewPEQ fresh;
    fresh.resize(TestW, TestH);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    fresh.setParam(view->channelCopy(), AllData::BandCount);
    QVERIFY(fresh.bandArea(20).isEmpty());

    const QImage &a = view->savedLayer();
    const QImage &b = fresh.savedLayer();
    QCOMPARE(a.size(), b.size());
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    // The areas share one colour, so only the rounding of the blend may differ.
    QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));

    // Fewer bands with the same first fifteen: the areas of the others must go with them.
    ChannelRecord fewer = view->channelCopy();
    fewer.EqCount = 15;
    view->setParam(fewer, 15);
    fresh.setParam(fewer, 15);
    QCOMPARE(view->savedLayer(), fresh.savedLayer());
}

void TestCTouchViewPEQ::bypassWords()
{
    load(channel(0));
    view->selectBand(4);
    QVERIFY(!view->infoText().isEmpty());
    const QImage withInfo = view->shownLayer();
    const QPoint centre = view->plotGeometry().plotRect().center().toPoint();

    view->setEqByPass(127);
    const QImage bypassed = view->shownLayer();
    // The words replace the information line: only the plot's middle differs from the composite.
    QVERIFY(bypassed != withInfo);
    int changed = 0;
    for (int x = centre.x() - 150; x <= centre.x() + 150; ++x) {
        changed += bypassed.pixel(x, centre.y()) != view->savedLayer().pixel(x, centre.y());
    }
    QVERIFY(changed > 20);
    QCOMPARE(bypassed.copy(0, 300, TestW, 95), view->savedLayer().copy(0, 300, TestW, 95));

    view->setEqByPass(0);
    QCOMPARE(view->shownLayer(), view->savedLayer());
    QCOMPARE(int(view->channelCopy().ByPass), 0);

    // A full refresh brings the words back for a bypassed channel record.
    ChannelRecord rec = channel(0);
    rec.ByPass = 127;
    load(rec);
    QVERIFY(view->shownLayer() != view->savedLayer());
}

void TestCTouchViewPEQ::gridLines()
{
    // The grid pen is 0.8 px wide, so even an opaque white line covers its pixel row at 80 %:
    // about 208 over the background of 25, a translucent one about 97.
    const QImage &grid = view->gridLayer();
    const Geometry &g = view->plotGeometry();
    auto solid = [&](int x, int y) { return lightness(grid, x, y) > 180; };
    auto faint = [&](int x, int y) {
        const int l = lightness(grid, x, y);
        return l > 60 && l < 150;
    };
    const int midX = X0 + 500;
    QVERIFY(solid(midX, int(g.yOfDb(12))));
    QVERIFY(solid(midX, int(g.yOfDb(0))));
    QVERIFY(solid(midX, int(g.yOfDb(-24))));
    for (int db : {9, 6, 3, -3, -6, -9, -12, -15, -18, -21}) {
        QVERIFY2(faint(midX, int(g.yOfDb(db))), qPrintable(QString::number(db)));
    }
    QCOMPARE(lightness(grid, midX, int(g.yOfDb(-10))), 25);

    const int midY = int(g.yOfDb(-7));
    QVERIFY(solid(X0, midY));
    QVERIFY(solid(X0 + g.plotW, midY));
    for (int hz : {30, 100, 200, 1000, 5000, 10000}) {
        QVERIFY2(faint(int(g.xOfFreq(hz)), midY), qPrintable(QString::number(hz)));
    }
    QCOMPARE(lightness(grid, int(g.xOfFreq(15000)), midY), 25);
}

void TestCTouchViewPEQ::resizeKeepsChannel()
{
    ChannelRecord rec = channel(1);
    rec.Gain[7] = 200;
    load(rec);
    press(handle(7));
    release(handle(7));
    QCOMPARE(view->selectedKey(), 7);
    view->setBandStaus(3, 127); // leaves only band 3 on the changed list

    view->resize(1600, 500);
    QCOMPARE(view->selectedKey(), -1);
    QCOMPARE(view->bandCount(), 31);
    QCOMPARE(int(view->channelCopy().Gain[7]), 200);
    QCOMPARE(view->gridLayer().size(), QSize(1600, 500));
    QCOMPARE(view->shownLayer().size(), QSize(1600, 500));
    const Geometry &g = view->plotGeometry();
    QCOMPARE(view->handlePositions().size(), 33);
    QCOMPARE(view->handlePositions().value(7).y(), toSingle(g.yOfDb(8.0)));
    // Every band's area follows the new size, not only the last edited one.
    const QPainterPath &area = view->bandArea(7);
    QCOMPARE(area.elementAt(area.elementCount() - 1).x, double(X0 + g.plotW));
    QVERIFY(view->bandArea(3).isEmpty());
}

void TestCTouchViewPEQ::layersLeftForLaterHoldEverySetterAndPress()
{
    // A resize leaves the layers for the next paint or use; whatever the setters did in between
    // must be in them, as in a widget that drew every change at once.
    ChannelRecord rec = channel(0);
    for (int b = 0; b < AllData::BandCount; ++b) {
        rec.Gain[b] = quint8(30 + (b * 53) % 180);
    }
    view->resize(700, 250);
    view->resize(TestW, TestH);
    load(rec);
    view->setBandStaus(3, 127);
    view->setEqByPass(127);

    CTouchViewPEQ fresh;
    fresh.resize(TestW, TestH);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    fresh.setParam(view->channelCopy(), AllData::BandCount);
    QCOMPARE(view->handlePositions(), fresh.handlePositions());
    QCOMPARE(view->shownLayer(), fresh.shownLayer());
    QCOMPARE(view->savedLayer(), fresh.savedLayer());

    // A press right after a resize finds the handles where the new size puts them.
    view->resize(TestW + 100, TestH);
    const QPointF at = bandHandlePos(view->plotGeometry(), view->curveState().bands[9]);
    press(whole(at));
    QCOMPARE(view->selectedKey(), 9);
}

void TestCTouchViewPEQ::shelfAndSeveralBandsRebuildTheirAreas()
{
    ChannelRecord rec = channel(0);
    rec.Gain[0] = 180; // +6 dB at 20 Hz
    rec.Gain[4] = 60;  // -6 dB at 50 Hz
    load(rec);
    view->setBandStaus(7, 127); // leaves band 7 alone on the changed list
    const QPainterPath peak = view->bandArea(0);
    view->setShelf(0, ShelfOn);
    QCOMPARE(view->curveState().lowShelf, int(ShelfOn));
    QVERIFY(view->bandArea(0) != peak);
    const QPainterPath notch = view->bandArea(4);
    view->setShelf(1, ShelfOn); // any index but 0 is the high shelf of band 4
    QVERIFY(view->bandArea(4) != notch);
    view->setParam(rec, rec.EqCount); // a channel carries no shelf choice
    QCOMPARE(view->curveState().lowShelf, 0);
    QCOMPARE(view->bandArea(0), peak);

    // Several bands at once: each changed band's area follows, also one that only changed state.
    ChannelRecord next = rec;
    next.Gain[10] = 200;
    next.Gain[20] = 40;
    next.Staus[0] = 127;
    view->setBands(next, {0, 10, 20, 25});
    QCOMPARE(view->selectedKey(), 20);
    QVERIFY(view->bandArea(0).isEmpty());
    QVERIFY(view->bandArea(10).boundingRect().height() > 50);
    QVERIFY(view->bandArea(20).boundingRect().height() > 50);
    QCOMPARE(int(view->channelCopy().Gain[10]), 200);

    // A new state alone changes the copy but does not redraw.
    PaintCounter counter;
    view->installEventFilter(&counter);
    next.Staus[0] = 0;
    view->setBands(next, {0, 10});
    QCOMPARE(counter.paints, 0);
    QCOMPARE(int(view->channelCopy().Staus[0]), 0);
    view->removeEventFilter(&counter);
}

void TestCTouchViewPEQ::cutFreqFromPosition_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("hz");
    QTest::newRow("left edge") << 0 << 20;
    QTest::newRow("right edge") << 1000 << 20000;
    // Half way is 20 Hz times 10^1.5 (632.46 Hz), a little less with the base 2.71828.
    QTest::newRow("middle") << 500 << 632;
    QTest::newRow("a third") << 333 << 199;
    QTest::newRow("below the plot") << -50 << 20;
    QTest::newRow("beyond the plot") << 1200 << 20000;
}

void TestCTouchViewPEQ::cutFreqFromPosition()
{
    QFETCH(int, position);
    QFETCH(int, hz);
    load(channel(0));
    QCOMPARE(view->cutFreqFromPosition(1, position), hz);
    QCOMPARE(view->curveState().highCut.freq, double(hz));
    view->setCutFreq(0, 25000);
    QCOMPARE(view->curveState().lowCut.freq, 20000.0);
}

void TestCTouchViewPEQ::pressSelectsAndEmptyPlotClears()
{
    load(channel(0));
    press(handle(12));
    QCOMPARE(view->selectedKey(), 12);
    QCOMPARE(view->selectionRect().size(), QSizeF(23, 23));
    QVERIFY(!view->infoText().isEmpty());
    release(handle(12));

    press(QPoint(500, 60)); // nothing there
    QCOMPARE(view->selectedKey(), -1);
    QCOMPARE(view->selectionRect(), QRectF());
    QVERIFY(view->infoText().isEmpty());
    QCOMPARE(view->shownLayer(), view->savedLayer());
}

void TestCTouchViewPEQ::clickCyclesThroughOverlappingHandles()
{
    // Bands 4 and 5 at -12 dB on the low cut's corner (100 Hz): three handles on one spot.
    ChannelRecord rec = channel(0);
    rec.LCutFreq = 80;
    for (int b : {3, 4}) {
        rec.Freq[b] = 80;
        rec.Gain[b] = 0;
    }
    load(rec);
    const QPoint spot = handle(LowCutKey);
    QCOMPARE(handle(3), spot);

    press(spot);
    release(spot);
    QCOMPARE(view->selectedKey(), int(LowCutKey));
    QList<int> seen;
    for (int i = 0; i < 3; ++i) {
        press(spot);
        release(spot);
        seen << view->selectedKey();
    }
    QCOMPARE(seen, (QList<int>{4, 3, LowCutKey}));

    // A single handle under the pointer stays selected.
    press(handle(20));
    release(handle(20));
    press(handle(20));
    release(handle(20));
    QCOMPARE(view->selectedKey(), 20);
}

void TestCTouchViewPEQ::clickBesideTheSelectedHandleKeepsIt()
{
    // After a drag the hit list is empty, so a click inside the selection mark looks again under
    // the pointer; 11 px beside the handle it finds nothing and the selection must stay.
    load(channel(0));
    press(handle(20));
    move(handle(20) + QPoint(0, -10));
    release(handle(20));
    const QPoint beside = handle(20) + QPoint(11, 0);
    QVERIFY(view->selectionRect().contains(beside));
    press(beside);
    release(beside);
    QCOMPARE(view->selectedKey(), 20);
    QVERIFY(view->hitList().isEmpty());
}

void TestCTouchViewPEQ::bandDragReportsValues()
{
    load(channel(0));
    QSignalSpy spy(view.get(), &CTouchViewPEQ::sigDataChange);
    const QPoint start = handle(15);
    press(start);
    move(start + QPoint(0, -50)); // +5 dB
    move(QPoint(start.x(), 2));   // above the plot: +12 dB at most
    move(QPoint(start.x(), -40));
    move(QPoint(X0 - 10, 100)); // left of the plot: 20 Hz
    move(QPoint(X0 + 1000 + 5, 400));
    release(QPoint(X0 + 1000 + 5, 400));

    QCOMPARE(spy.count(), 5);
    QCOMPARE(spy[0][0].toInt(), 15);
    QVERIFY(std::abs(AllData::IndexToFreq(spy[0][1].toInt()) - 630) <= 4);
    QCOMPARE(spy[0][3].toInt(), 170);
    QCOMPARE(spy[1][3].toInt(), 240);
    QCOMPARE(spy[2][3].toInt(), 240);
    QCOMPARE(spy[3][1].toInt(), 0);
    QCOMPARE(spy[3][3].toInt(), 150);
    QCOMPARE(spy[4][1].toInt(), AllData::FreqIndexMax);
    QCOMPARE(spy[4][3].toInt(), 0);
    for (const QList<QVariant> &args : spy) {
        QCOMPARE(args[2].toInt(), 3);
    }
    // The widget keeps what it reported, so the editors need not call it back.
    QCOMPARE(view->channelCopy().Freq[15], AllData::FreqIndexMax);
    QCOMPARE(int(view->channelCopy().Gain[15]), 0);
    QCOMPARE(view->handlePositions().value(15),
             QPointF(toSingle(view->plotGeometry().xOfFreq(20000)), 250));
}

void TestCTouchViewPEQ::bandDragKeepsStoredQ()
{
    // Converting Q back by truncating Q x 10 can land one step low (0.7 as 6); a drag that only
    // moves a band must hand back the byte it was given.
    for (int stored : {7, 29, 57, 150}) {
        ChannelRecord rec = channel(0);
        rec.QValue[9] = quint8(stored);
        load(rec);
        QSignalSpy spy(view.get(), &CTouchViewPEQ::sigDataChange);
        press(handle(9));
        move(handle(9) + QPoint(3, -20));
        move(handle(9) + QPoint(3, -20));
        release(handle(9));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy[0][2].toInt(), stored);
        QCOMPARE(spy[1][2].toInt(), stored);
        QCOMPARE(int(view->channelCopy().QValue[9]), stored);
    }
}

void TestCTouchViewPEQ::rightDragChangesQ_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("reported");
    QTest::newRow("+20 px raises Q by 1.0") << 20 << 20 << 30;
    QTest::newRow("stops at 15.0") << 145 << 20 << 150;
    QTest::newRow("-20 px stops at 0.3") << 7 << -20 << 3;
    QTest::newRow("-20 px lowers Q by 1.0") << 57 << -20 << 47;
    QTest::newRow("two pixels, nearest step") << 30 << 2 << 31;
}

void TestCTouchViewPEQ::rightDragChangesQ()
{
    QFETCH(int, stored);
    QFETCH(int, dx);
    QFETCH(int, reported);
    ChannelRecord rec = channel(0);
    rec.QValue[12] = quint8(stored);
    load(rec);
    const QPoint start = handle(12);
    QSignalSpy spy(view.get(), &CTouchViewPEQ::sigDataChange);
    press(start, Qt::RightButton);
    move(start + QPoint(dx, 0));
    QVERIFY(view->leftArrowDragging() && view->rightArrowDragging());
    release(start + QPoint(dx, 0), Qt::RightButton);
    QVERIFY(!view->leftArrowDragging() && !view->rightArrowDragging());
    QCOMPARE(spy.count(), 1);
    const QList<QVariant> args = spy.takeFirst();
    QCOMPARE(args[0].toInt(), 12);
    QCOMPARE(args[1].toInt(), rec.Freq[12]); // a right drag moves neither frequency nor gain
    QCOMPARE(args[2].toInt(), reported);
    QCOMPARE(args[3].toInt(), int(rec.Gain[12]));
}

void TestCTouchViewPEQ::rightDragRefusedInGraphicMode()
{
    AllData::EqModeFlag = 1;
    load(channel(0));
    press(handle(12), Qt::RightButton);
    const QImage before = view->shownLayer();
    QSignalSpy spy(view.get(), &CTouchViewPEQ::sigDataChange);
    move(handle(12) + QPoint(30, 0));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(view->shownLayer(), before);
    QCOMPARE(int(view->channelCopy().QValue[12]), 3);
}

void TestCTouchViewPEQ::rightDragOverACutSendsNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("low cut") << int(LowCutKey);
    QTest::newRow("high cut") << int(HighCutKey);
}

void TestCTouchViewPEQ::rightDragOverACutSendsNothing()
{
    QFETCH(int, key);
    load(channel(0));
    const QPoint start = handle(key);
    press(start);
    release(start);
    QCOMPARE(view->selectedKey(), key);
    QSignalSpy spy(view.get(), &CTouchViewPEQ::sigDataChange);
    press(start, Qt::RightButton);
    move(start + QPoint(15, 0));
    move(start + QPoint(30, 3));
    release(start + QPoint(30, 3), Qt::RightButton);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(view->channelCopy().LCutFreq, channel(0).LCutFreq);
    QCOMPARE(view->channelCopy().HCutFreq, channel(0).HCutFreq);
}

void TestCTouchViewPEQ::arrowDrags_data()
{
    QTest::addColumn<bool>("leftArrow");
    QTest::addColumn<int>("reported");
    QTest::newRow("left arrow 10 px right") << true << 50;
    QTest::newRow("right arrow 10 px right") << false << 30;
}

void TestCTouchViewPEQ::arrowDrags()
{
    QFETCH(bool, leftArrow);
    QFETCH(int, reported);
    ChannelRecord rec = channel(0);
    rec.QValue[16] = 40;
    load(rec);
    press(handle(16));
    release(handle(16));
    const QRectF arrow = leftArrow ? view->leftArrowRect() : view->rightArrowRect();
    const QPoint grip = arrow.center().toPoint();
    // The arrow's shaft runs along the handle's row; sample it between head and handle.
    const QPoint shaft(leftArrow ? int(arrow.right()) - 4 : int(arrow.left()) + 4,
                       int(view->handlePositions().value(16).y()));
    QCOMPARE(QColor(view->shownLayer().pixel(shaft)), QColor(Qt::red));

    QSignalSpy spy(view.get(), &CTouchViewPEQ::sigDataChange);
    press(grip);
    QCOMPARE(view->selectedKey(), 16);
    QCOMPARE(leftArrow ? view->leftArrowDragging() : view->rightArrowDragging(), true);
    move(grip + QPoint(10, 0));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][2].toInt(), reported);
    QCOMPARE(spy[0][1].toInt(), rec.Freq[16]);
    QCOMPARE(spy[0][3].toInt(), int(rec.Gain[16]));
    // The arrows are green while one is held; they move with Q, so read the new rectangle.
    const QRectF held = leftArrow ? view->leftArrowRect() : view->rightArrowRect();
    const QPoint heldShaft(leftArrow ? int(held.right()) - 4 : int(held.left()) + 4, shaft.y());
    QCOMPARE(QColor(view->shownLayer().pixel(heldShaft)), QColor(Qt::green));
    release(grip + QPoint(10, 0));
    QCOMPARE(QColor(view->shownLayer().pixel(heldShaft)), QColor(Qt::red));
}

void TestCTouchViewPEQ::arrowsNeedASelectedBand()
{
    ChannelRecord rec = channel(0);
    rec.Gain[16] = 60; // -6 dB: the arrows clear of every other handle
    load(rec);
    press(handle(16));
    release(handle(16));
    const QPoint oldArrow = view->rightArrowRect().center().toPoint();

    // With the low cut selected the arrow rectangles keep their place but no longer act.
    press(handle(LowCutKey));
    release(handle(LowCutKey));
    QCOMPARE(view->selectedKey(), int(LowCutKey));
    QCOMPARE(view->rightArrowRect().center().toPoint(), oldArrow);
    QSignalSpy spy(view.get(), &CTouchViewPEQ::sigDataChange);
    press(oldArrow);
    QVERIFY(!view->rightArrowDragging());
    QCOMPARE(view->selectedKey(), -1); // an ordinary press on empty ground
    move(oldArrow + QPoint(10, 0));
    QCOMPARE(spy.count(), 0);
}

void TestCTouchViewPEQ::highCutDragStopsAtEdge()
{
    load(channel(4)); // the high cut at 500 Hz
    QSignalSpy spy(view.get(), &CTouchViewPEQ::sigDataChange);
    const QPoint start = handle(HighCutKey);
    press(start);
    QCOMPARE(view->selectedKey(), int(HighCutKey));
    move(start + QPoint(40, -80)); // vertical movement is ignored
    QCOMPARE(view->handlePositions().value(HighCutKey).y(), 250.0);
    move(QPoint(X0 + 1000 + 3, 250));
    move(QPoint(X0 + 1000 + 30, 250));
    move(QPoint(X0 + 1000, 250));
    release(QPoint(X0 + 1000, 250));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy[0][0].toInt(), int(HighCutKey));
    QVERIFY(spy[0][1].toInt() > AllData::FreqToIndex(500));
    QCOMPARE(spy[0][2].toInt(), 0);
    QCOMPARE(spy[0][3].toInt(), 0);
    QCOMPARE(spy[1][1].toInt(), AllData::FreqIndexMax);
    QCOMPARE(view->channelCopy().HCutFreq, AllData::FreqIndexMax);
    QCOMPARE(view->infoText(), QStringLiteral("F:20000"));
}

void TestCTouchViewPEQ::clickedSignal_data()
{
    QTest::addColumn<bool>("drag");
    QTest::addColumn<QPoint>("offset"); // of the release from the last pointer position
    QTest::addColumn<bool>("clicked");
    QTest::newRow("same spot") << false << QPoint(0, 0) << true;
    QTest::newRow("11 px off both ways") << false << QPoint(11, -11) << true;
    QTest::newRow("12 px off in x") << false << QPoint(12, 0) << false;
    QTest::newRow("12 px off in y") << false << QPoint(0, -12) << false;
    QTest::newRow("near the last move of a drag") << true << QPoint(5, 5) << true;
    QTest::newRow("back at the press after a drag") << true << QPoint(-100, 0) << false;
}

void TestCTouchViewPEQ::clickedSignal()
{
    QFETCH(bool, drag);
    QFETCH(QPoint, offset);
    QFETCH(bool, clicked);
    load(channel(0));
    QSignalSpy spy(view.get(), &CTouchViewPEQ::clicked);
    QPoint last(500, 60); // empty ground
    if (drag) {
        last = handle(25);
        press(last);
        last += QPoint(100, 0);
        move(last);
    } else {
        press(last);
    }
    release(last + offset);
    QCOMPARE(spy.count(), clicked ? 1 : 0);
}

void TestCTouchViewPEQ::disabledOnlyClicks()
{
    load(channel(0));
    view->setTouchEnabled(false);
    QSignalSpy data(view.get(), &CTouchViewPEQ::sigDataChange);
    QSignalSpy clicks(view.get(), &CTouchViewPEQ::clicked);
    press(handle(6));
    move(handle(6) + QPoint(0, -30));
    release(handle(6) + QPoint(0, -30));
    QCOMPARE(view->selectedKey(), -1);
    QCOMPARE(data.count(), 0);
    QCOMPARE(clicks.count(), 0);
    press(handle(6));
    release(handle(6));
    QCOMPARE(clicks.count(), 1);
}

void TestCTouchViewPEQ::valuesOutsideTheScalesStayDrawable()
{
    // What a damaged device record can carry: indices at both ends of two bytes, a zero Q, gains
    // above +12 dB, filter codes outside the table and a band count beyond the arrays.
    ChannelRecord rec = channel(0);
    for (int b = 0; b < AllData::BandCount; ++b) {
        rec.Freq[b] = b % 2 ? 65535 : -30;
        rec.QValue[b] = quint8(b % 3 ? 0 : 255);
        rec.Gain[b] = 255;
    }
    rec.LCutFreq = -100;
    rec.HCutFreq = 65535;
    rec.LCutType = 0;
    rec.LCutSlope = 4;
    rec.HCutType = 9;
    rec.HCutSlope = 7;
    rec.ByPass = 3;
    view->setParam(rec, 40);
    QCOMPARE(view->bandCount(), 31);
    QCOMPARE(view->handlePositions().size(), 33);
    for (const QPointF &p : view->handlePositions()) {
        QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
    }
    const QPainterPath &curve = view->totalCurve();
    QCOMPARE(curve.elementCount(), 241); // a point that is not a number would be dropped
    for (int e = 0; e < curve.elementCount(); ++e) {
        QVERIFY(std::isfinite(curve.elementAt(e).x) && std::isfinite(curve.elementAt(e).y));
    }

    // Indices that are not bands are ignored rather than written past the arrays.
    view->selectBand(31);
    view->selectBand(-1);
    view->setBandStaus(40, 127);
    QCOMPARE(view->selectedKey(), -1);

    // A zero Q is drawn as the smallest step and a drag brings it back into 0.3..15.
    view->setBandParam(2, 155, 0, 120);
    QCOMPARE(view->infoText(), QStringLiteral("F:200  G:0.0  Q:0.1"));
    QSignalSpy spy(view.get(), &CTouchViewPEQ::sigDataChange);
    press(handle(2), Qt::RightButton);
    move(handle(2) + QPoint(-30, 0));
    release(handle(2) + QPoint(-30, 0), Qt::RightButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][2].toInt(), 3);
}

void TestCTouchViewPEQ::dragShowsTheStoredValues_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("stride");
    // The pointer lands between the steps the bytes hold: 1004 Hz and 0.2 dB are stored where it
    // points at 1005.7 Hz and 0.29 dB.
    QTest::newRow("band, main window size")
        << QSize(1595, 290) << 15 << int(Qt::LeftButton) << QPoint(3, -1);
    QTest::newRow("band, test size")
        << QSize(TestW, TestH) << 15 << int(Qt::LeftButton) << QPoint(-2, 1);
    QTest::newRow("Q by the right button")
        << QSize(1595, 290) << 12 << int(Qt::RightButton) << QPoint(1, 0);
    QTest::newRow("high cut") << QSize(1595, 290) << int(HighCutKey) << int(Qt::LeftButton)
                              << QPoint(-5, 0);
}

void TestCTouchViewPEQ::dragShowsTheStoredValues()
{
    // Each step stores bytes (FreqIndex, Gain, QValue) that hold fewer values than the pointer
    // reaches; the information line, the handle and its arrows must show what was stored, which
    // is what the band editor and the device hold, not where the pointer happens to be.
    QFETCH(QSize, size);
    QFETCH(int, key);
    QFETCH(int, button);
    QFETCH(QPoint, stride);
    view->resize(size);
    ChannelRecord rec = channel(0);
    rec.QValue[12] = 30;
    load(rec);
    const Qt::MouseButton b = Qt::MouseButton(button);
    QSignalSpy spy(view.get(), &CTouchViewPEQ::sigDataChange);
    const QPoint start = handle(key);
    press(start, b);
    QCOMPARE(view->selectedKey(), key);

    const Geometry &g = view->plotGeometry();
    QStringList wrong;
    const int steps = 20;
    for (int step = 1; step <= steps; ++step) {
        move(start + stride * step);
        QCOMPARE(spy.count(), step);
        const QList<QVariant> args = spy.last();
        const int hz = AllData::IndexToFreq(args[1].toInt());
        QString info = QStringLiteral("F:%1").arg(hz);
        QPointF at = cutHandlePos(g, hz);
        if (key < LowCutKey) {
            const BandState stored{double(hz), (args[3].toInt() - 120) / 10.0,
                                   args[2].toInt() / 10.0, 0};
            info += QStringLiteral("  G:%1  Q:%2")
                        .arg(stored.gainDb, 0, 'f', 1)
                        .arg(stored.q, 0, 'f', 1);
            at = bandHandlePos(g, stored);
            const QRectF arrow = rightArrowRect(at, qArrowDistance(stored.q));
            if (view->rightArrowRect() != arrow) {
                wrong << QStringLiteral("step %1: arrow at %2, stored Q %3 puts it at %4")
                             .arg(step)
                             .arg(view->rightArrowRect().left())
                             .arg(stored.q)
                             .arg(arrow.left());
            }
        }
        if (view->infoText() != info) {
            wrong << QStringLiteral("step %1: shows \"%2\", stored \"%3\"")
                         .arg(step)
                         .arg(view->infoText(), info);
        }
        if (view->handlePositions().value(key) != at) {
            wrong << QStringLiteral("step %1: handle at %2,%3, stored values put it at %4,%5")
                         .arg(step)
                         .arg(view->handlePositions().value(key).x())
                         .arg(view->handlePositions().value(key).y())
                         .arg(at.x())
                         .arg(at.y());
        }
    }
    release(start + stride * steps, b);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 6).join(QLatin1Char('\n'))));
}

void TestCTouchViewPEQ::pressOnAHandleTakesIt_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("target");
    QTest::newRow("reload") << "reload" << 12;
    QTest::newRow("channel change") << "channel" << 12;
    QTest::newRow("another band on the old spot") << "other band" << 13;
    QTest::newRow("resize") << "resize" << 12;
    // The selection stands, but its mark reaches over a neighbour 10 px above it.
    QTest::newRow("a neighbour inside the mark") << "none" << 13;
}

void TestCTouchViewPEQ::pressOnAHandleTakesIt()
{
    // A channel load or a resize drops the selection, but its mark's rectangle stays behind, and a
    // standing mark can reach over a neighbour. A press on a handle inside the mark must take that
    // handle, and the drag that follows must send for it.
    QFETCH(QString, change);
    QFETCH(int, target);
    ChannelRecord first = channel(0);
    if (change == QLatin1String("none")) {
        first.Freq[13] = first.Freq[12];
        first.Gain[13] = quint8(first.Gain[12] + 10);
    }
    load(first);
    press(handle(12));
    release(handle(12));
    QCOMPARE(view->selectedKey(), 12);
    const QRectF oldMark = view->selectionRect();

    if (change == QLatin1String("reload")) {
        load(channel(0));
    } else if (change == QLatin1String("channel")) {
        ChannelRecord rec = channel(3);
        rec.Gain[12] = 125; // half a dB up: 5 px from where band 12 was
        load(rec);
    } else if (change == QLatin1String("other band")) {
        ChannelRecord rec = channel(3);
        rec.Freq[13] = rec.Freq[12];
        rec.Gain[12] = 60; // band 12 away, band 13 in its place
        load(rec);
    } else if (change == QLatin1String("resize")) {
        view->resize(TestW + 6, TestH + 4);
    }
    QCOMPARE(view->selectedKey(), change == QLatin1String("none") ? 12 : -1);
    QVERIFY(oldMark.contains(handle(target)));

    QSignalSpy spy(view.get(), &CTouchViewPEQ::sigDataChange);
    press(handle(target));
    QCOMPARE(view->selectedKey(), target);
    QCOMPARE(view->selectionRect(), centredSquare(view->handlePositions().value(target), 23));
    move(handle(target) + QPoint(0, -20));
    release(handle(target) + QPoint(0, -20));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toInt(), target);
}

void TestCTouchViewPEQ::arrowsDrawnAfterAnEditCanBeGrabbed_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("leftArrow");
    QTest::addColumn<int>("reported");
    QTest::newRow("gain typed, left arrow") << "gain" << true << 50;
    QTest::newRow("gain typed, right arrow") << "gain" << false << 30;
    QTest::newRow("moved to the band, left arrow") << "select" << true << 50;
    QTest::newRow("several bands, right arrow") << "bands" << false << 30;
}

void TestCTouchViewPEQ::arrowsDrawnAfterAnEditCanBeGrabbed()
{
    // The band editor selects the band it edits without a press on the curve; the arrows it then
    // shows must act like those of a band selected with the mouse.
    QFETCH(QString, edit);
    QFETCH(bool, leftArrow);
    QFETCH(int, reported);
    ChannelRecord rec = channel(0);
    rec.QValue[16] = 40;
    rec.Gain[16] = 60; // -6 dB: the arrows clear of every other handle
    load(rec);
    press(QPoint(500, 60)); // empty ground: no selection and no mark
    release(QPoint(500, 60));

    if (edit == QLatin1String("gain")) {
        rec.Gain[16] = 70;
        view->setBandParam(16, rec.Freq[16], rec.QValue[16], rec.Gain[16]);
    } else if (edit == QLatin1String("select")) {
        view->selectBand(16);
    } else {
        rec.Gain[16] = 70;
        view->setBands(rec, {16});
    }
    QCOMPARE(view->selectedKey(), 16);
    const QRectF arrow = leftArrow ? view->leftArrowRect() : view->rightArrowRect();
    const QPoint shaft(leftArrow ? int(arrow.right()) - 4 : int(arrow.left()) + 4,
                       int(view->handlePositions().value(16).y()));
    QCOMPARE(QColor(view->shownLayer().pixel(shaft)), QColor(Qt::red)); // drawn

    QSignalSpy spy(view.get(), &CTouchViewPEQ::sigDataChange);
    const QPoint grip = arrow.center().toPoint();
    press(grip);
    QCOMPARE(view->selectedKey(), 16);
    QVERIFY(leftArrow ? view->leftArrowDragging() : view->rightArrowDragging());
    move(grip + QPoint(10, 0));
    release(grip + QPoint(10, 0));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toInt(), 16);
    QCOMPARE(spy[0][2].toInt(), reported);
    QCOMPARE(spy[0][3].toInt(), int(rec.Gain[16]));
}

QTEST_MAIN(TestCTouchViewPEQ)
#include "tst_ctouchviewpeq.moc"
