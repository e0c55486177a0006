// The response curve on a scaled screen. CTest runs this suite with QT_SCALE_FACTOR=2, and once
// more unscaled: the layers must have the screen's pixels, reach the screen unscaled, and the
// cached drawing of a drag must be the picture a complete drawing of the same state gives.

#include "alldata.h"
#include "ctouchviewpeq.h"

#include <QTest>

#include <cmath>
#include <memory>

using namespace CurveMath;

namespace {

// The same logical size as the main curve suite: a plot of 1000 x 360, 10 px per dB.
constexpr int TestW = 1045;
constexpr int TestH = 395;

qreal expectedRatio()
{
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    return factor.isEmpty() ? 1.0 : factor.toDouble();
}

QSize devicePixels(QSize logical, qreal ratio)
{
    return (QSizeF(logical) * ratio).toSize();
}

QPoint whole(QPointF p)
{
    return QPoint(int(std::floor(p.x() + 0.5)), int(std::floor(p.y() + 0.5)));
}

// Every band raised or lowered with its own width, so that the areas overlap everywhere.
ChannelRecord busyChannel()
{
    ChannelRecord rec = AllData::ChOUT[0];
    for (int b = 0; b < AllData::BandCount; ++b) {
        rec.Gain[b] = quint8(20 + (b * 37) % 200);
        rec.QValue[b] = quint8(5 + (b * 13) % 60);
    }
    rec.HCutType = 1;
    rec.HCutSlope = 2;
    rec.HCutFreq = AllData::FreqToIndex(12000);
    return rec;
}

} // namespace

class TestCurveScale : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layersHaveTheScreensPixels();
    void screenShowsTheLayerUnscaled();
    void dragOverCachedAreasMatchesAFullDrawing();
    void selectingOtherBandsMatchesAFullDrawing();
    void bandDragShowsAFullDrawingOfTheStoredBytes();

private:
    std::unique_ptr<CTouchViewPEQ> makeView() const;

    std::unique_ptr<CTouchViewPEQ> view;
};

std::unique_ptr<CTouchViewPEQ> TestCurveScale::makeView() const
{
    auto v = std::make_unique<CTouchViewPEQ>();
    v->resize(TestW, TestH);
    v->show();
    if (!QTest::qWaitForWindowExposed(v.get())) {
        return nullptr;
    }
    return v;
}

void TestCurveScale::init()
{
    AllData::LoadDefaults();
    view = makeView();
    QVERIFY(view);
    QCOMPARE(view->devicePixelRatioF(), expectedRatio());
    // Geometry, handles and the mouse stay in the widget's own coordinates.
    QCOMPARE(view->plotGeometry().plotW, 1000);
}

void TestCurveScale::cleanup()
{
    view.reset();
}

void TestCurveScale::layersHaveTheScreensPixels()
{
    const qreal ratio = expectedRatio();
    QCOMPARE(view->gridLayer().size(), devicePixels(view->size(), ratio));
    QCOMPARE(view->gridLayer().devicePixelRatio(), ratio);

    view->setParam(busyChannel(), AllData::BandCount);
    view->selectBand(6);
    view->resize(1600, 500);
    view->setBandParam(6, 400, 20, 200);
    for (const QImage *layer : {&view->gridLayer(), &view->shownLayer(), &view->savedLayer()}) {
        QCOMPARE(layer->size(), devicePixels(QSize(1600, 500), ratio));
        QCOMPARE(layer->devicePixelRatio(), ratio);
    }
    QCOMPARE(view->handlePositions().value(6).y(), toSingle(view->plotGeometry().yOfDb(8.0)));
}

void TestCurveScale::screenShowsTheLayerUnscaled()
{
    view->setParam(busyChannel(), AllData::BandCount);
    view->selectBand(9);
    // What reaches the screen is the layer pixel for pixel, neither enlarged nor smoothed.
    const QImage screen = view->grab().toImage();
    QCOMPARE(screen.size(), view->shownLayer().size());
    QCOMPARE(screen.convertToFormat(QImage::Format_ARGB32_Premultiplied), view->shownLayer());

    view->setEqByPass(127);
    QCOMPARE(view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
             view->shownLayer());
}

void TestCurveScale::dragOverCachedAreasMatchesAFullDrawing()
{
    // A drag lays its band over a composite of the others that was made before it; after the
    // first step and after later ones, the picture must equal a complete drawing of the same
    // channel and selection. A right-button drag changes only Q, in steps the channel bytes hold
    // exactly, so the complete drawing can be made from the bytes the widget reported.
    const int key = 12;
    ChannelRecord rec = busyChannel();
    rec.QValue[key] = 20; // Q 2.0, 3.0, 4.0, 5.0: every step exact in binary
    view->setParam(rec, AllData::BandCount);
    view->setBandParam(20, rec.Freq[20], 40, rec.Gain[20]); // another band selected and edited

    auto fullDrawing = [this](int selected) {
        std::unique_ptr<CTouchViewPEQ> fresh = makeView();
        if (fresh) {
            fresh->setParam(view->channelCopy(), AllData::BandCount);
            fresh->selectBand(selected);
        }
        return fresh;
    };

    const QPoint start = whole(view->handlePositions().value(key));
    QTest::mousePress(view.get(), Qt::RightButton, {}, start);
    QCOMPARE(view->selectedKey(), key);
    QTest::mouseMove(view.get(), start + QPoint(20, 0));
    QTest::mouseRelease(view.get(), Qt::RightButton, {}, start + QPoint(20, 0));
    QCOMPARE(int(view->channelCopy().QValue[key]), 30);
    {
        const std::unique_ptr<CTouchViewPEQ> fresh = fullDrawing(key);
        QVERIFY(fresh);
        QCOMPARE(view->shownLayer(), fresh->shownLayer());
    }

    // Pressed again on the selected handle: later steps reuse the composite.
    QTest::mousePress(view.get(), Qt::RightButton, {}, start);
    QTest::mouseMove(view.get(), start + QPoint(20, 0));
    QTest::mouseMove(view.get(), start + QPoint(40, 0));
    QTest::mouseRelease(view.get(), Qt::RightButton, {}, start + QPoint(40, 0));
    QCOMPARE(int(view->channelCopy().QValue[key]), 50);
    {
        const std::unique_ptr<CTouchViewPEQ> fresh = fullDrawing(key);
        QVERIFY(fresh);
        QCOMPARE(view->shownLayer(), fresh->shownLayer());
    }
}

void TestCurveScale::selectingOtherBandsMatchesAFullDrawing()
{
    // Selecting a band takes its area out of the cached composite and puts the last selected one
    // back; the editors' changes replace single areas in it. After a mix of both the picture must
    // be the one a complete drawing of the same channel and selection gives, pixel for pixel.
    ChannelRecord rec = busyChannel();
    view->setParam(rec, AllData::BandCount);
    auto click = [this](int key, Qt::MouseButton button = Qt::LeftButton, int dragX = 0) {
        const QPoint at = whole(view->handlePositions().value(key));
        QTest::mousePress(view.get(), button, {}, at);
        if (dragX != 0) {
            QTest::mouseMove(view.get(), at + QPoint(dragX, 0));
        }
        QTest::mouseRelease(view.get(), button, {}, at + QPoint(dragX, 0));
    };
    auto matchesFullDrawing = [this] {
        CTouchViewPEQ fresh;
        fresh.resize(TestW, TestH);
        fresh.show();
        if (!QTest::qWaitForWindowExposed(&fresh)) {
            return false;
        }
        fresh.setParam(view->channelCopy(), AllData::BandCount);
        fresh.selectBand(view->selectedKey());
        return view->shownLayer() == fresh.shownLayer();
    };

    click(12, Qt::RightButton, 20); // Q only: the bytes hold it exactly
    click(5);
    QCOMPARE(view->selectedKey(), 5);
    QVERIFY(matchesFullDrawing());

    view->setBandStaus(7, 127); // an area inside the composite goes
    view->setBandParam(20, rec.Freq[20], 40, 200);
    rec.Gain[3] = 60;
    rec.QValue[25] = 9;
    view->setBands(rec, {3, 25});
    QCOMPARE(view->selectedKey(), 25);
    QVERIFY(matchesFullDrawing());

    click(12);
    view->setBandStaus(7, 0); // and comes back
    click(20, Qt::RightButton, -20);
    QCOMPARE(view->selectedKey(), 20);
    QVERIFY(matchesFullDrawing());
}

void TestCurveScale::bandDragShowsAFullDrawingOfTheStoredBytes()
{
    // A left drag puts the pointer between the steps the bytes hold. After every step the picture
    // (areas, curve, handle, arrows and information line) must be the one a complete drawing of
    // the reported bytes gives, pixel for pixel: the widget shows what the editors store.
    const int key = 18;
    view->setParam(busyChannel(), AllData::BandCount);
    const QPoint start = whole(view->handlePositions().value(key));
    QTest::mousePress(view.get(), Qt::LeftButton, {}, start);
    QCOMPARE(view->selectedKey(), key);
    for (const QPoint step : {QPoint(7, -3), QPoint(13, -9), QPoint(-5, 4)}) {
        QTest::mouseMove(view.get(), start + step);
        std::unique_ptr<CTouchViewPEQ> fresh = makeView();
        QVERIFY(fresh);
        fresh->setParam(view->channelCopy(), AllData::BandCount);
        fresh->selectBand(key);
        QCOMPARE(view->infoText(), fresh->infoText());
        QCOMPARE(view->shownLayer(), fresh->shownLayer());
    }
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, start + QPoint(-5, 4));
}

QTEST_MAIN(TestCurveScale)
#include "tst_curvescale.moc"
