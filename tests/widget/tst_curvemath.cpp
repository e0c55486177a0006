// The response curve's numbers: mappings, evaluation points, prototype responses checked against
// an independent scipy evaluation (tools/curve_reference.py), section tables, paths and handles.

#include "curvemath.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <memory>

using namespace CurveMath;

namespace {

// In dB, absolute. The prototype, cut filter and channel total checks share it; tests with known
// closed values use tighter limits of their own.
constexpr double DbTolerance = 1e-6;

// Returns the CSV rows whose first field is exactly the given kind. The kind stays in the row at
// index 0, so values start at index 1. The whole file is read again on each call, and a file that
// can't be opened gives the same empty list as a kind with no rows, which referenceFileIsThere
// turns into a failure.
QList<QStringList> referenceRows(const QString &kind)
{
    QList<QStringList> rows;
    QFile file(QStringLiteral(CURVE_REFERENCE_CSV));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return rows;
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList fields = line.split(QLatin1Char(','));
        // Splitting a non-empty line gives at least one field, so first() has something to return.
        // Fields aren't trimmed one by one: a blank before the first comma would keep the row from
        // matching.
        if (fields.first() == kind) {
            rows.append(fields);
        }
    }
    return rows;
}

// Level of a whole cut filter at f: the sections run in series, so their gains multiply and their
// dB values add up.
double cutFilterDb(bool low, double f, double fc, int type, int slope)
{
    SectionQs qs{};
    if (!sectionQs(type, slope, qs)) {
        // NaN makes any "difference < tolerance" check false, so an unknown type or slope fails
        // the calling test instead of passing as 0 dB.
        return std::nan("");
    }
    double total = 0.0;
    for (double q : qs) {
        // A q of 0 marks an unused slot. Type 1 with slope 2 gives 0.906, 0.5, 0, 0, so two
        // sections are summed; slope 0 leaves all four slots at 0 and the total at 0 dB.
        if (q != 0.0) {
            total += low ? lowCutSectionDb(f, fc, q) : highCutSectionDb(f, fc, q);
        }
    }
    return total;
}

// A channel with every band at 0 dB on the third-octave centres, both cut filters off.
CurveState flatChannel(int count)
{
    // Exactly 31 centres, in step with MaxBands: a larger MaxBands would leave frequencies of 0 at
    // the end, a smaller one would not compile.
    static const double centres[MaxBands] = {20,   25,   31,   40,    50,    63,    80,   100,
                                             125,  160,  200,  250,   315,   400,   500,  630,
                                             800,  1000, 1250, 1600,  2000,  2500,  3150, 4000,
                                             5000, 6300, 8000, 10000, 12500, 16000, 20000};
    CurveState s;
    s.count = count;
    // Fills every band, not just the first count, so a test can raise count later or touch a band
    // beyond it and still find a sensible 0 dB band there.
    for (int i = 0; i < MaxBands; ++i) {
        s.bands[size_t(i)] = BandState{centres[i], 0.0, 0.3, 0};
    }
    s.lowCut.freq = 20;
    s.highCut.freq = 20000;
    return s;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds a slot from the one
// named the same plus _data. No test keeps state in the object: each builds its own CurveState,
// Geometry and CurvePoints, so they can be run singly or reordered.
class TestCurveMath : public QObject
{
    Q_OBJECT

private slots:
    void referenceFileIsThere();
    void prototypes_data();
    void prototypes();
    void cutFilters_data();
    void cutFilters();
    void evaluationFrequencies_data();
    void evaluationFrequencies();
    void channelTotal();

    void mappings();
    void bandEdgeCases();
    void sectionTable_data();
    void sectionTable();
    void sectionTableKeepsSlotsForUnknownCodes();
    void flatChannelIsTheZeroLine();
    void passedBandKeepsItsPoints();
    void shelvesReplaceBandsZeroAndFour();
    void pathsDropRepeatedEndPoints();
    void handlesAndArrows();
    void updatePointsMatchesAFullEvaluation();
    void stripStretches_data();
    void stripStretches();
    void drawingInStripsEqualsTheWholeDrawing_data();
    void drawingInStripsEqualsTheWholeDrawing();
};

void TestCurveMath::referenceFileIsThere()
{
    // Guards against the table tests below passing on an empty data set.
    QVERIFY(referenceRows(QStringLiteral("peak")).size() > 10);
    QVERIFY(referenceRows(QStringLiteral("lowcut")).size() > 10);
    // channelTotal loops over the rows it finds, not over the points, so a missing row would go
    // unnoticed there. The exact count here closes that gap.
    QVERIFY(referenceRows(QStringLiteral("curve")).size() == LastPoint - FirstPoint + 1);
}

// The row's fields are passed on whole because their layout depends on the kind. The running index
// in the tag keeps rows apart that share kind and frequency.
void TestCurveMath::prototypes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("fields");
    for (const char *kind : {"peak", "lowshelf", "highshelf", "lowsection", "highsection"}) {
        const QList<QStringList> rows = referenceRows(QString::fromLatin1(kind));
        for (int i = 0; i < rows.size(); ++i) {
            QTest::addRow("%s %s Hz (%d)", kind, qPrintable(rows[i][1]), i)
                << QString::fromLatin1(kind) << rows[i];
        }
    }
}

void TestCurveMath::prototypes()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, fields);
    const double f = fields[1].toDouble();
    const double f0 = fields[2].toDouble();
    double got = 0.0;
    double want = 0.0;
    // Single cut sections have no gain column: f, corner, q, expected dB. The peak and shelf rows
    // put the gain before q, which moves the expected value from index 4 to index 5.
    if (kind == QLatin1String("lowsection") || kind == QLatin1String("highsection")) {
        const double q = fields[3].toDouble();
        want = fields[4].toDouble();
        got = kind == QLatin1String("lowsection") ? lowCutSectionDb(f, f0, q)
                                                  : highCutSectionDb(f, f0, q);
    } else {
        const double gain = fields[3].toDouble();
        const double q = fields[4].toDouble();
        want = fields[5].toDouble();
        if (kind == QLatin1String("peak")) {
            got = peakingDb(f, f0, gain, q);
        } else if (kind == QLatin1String("lowshelf")) {
            got = lowShelfDb(f, f0, gain, q);
        } else {
            got = highShelfDb(f, f0, gain, q);
        }
    }
    // The strict "less than" also rejects NaN. Twelve digits are printed because six would show
    // 12.000002 and 12 as the same number, hiding just the kind of error this tolerance catches.
    QVERIFY2(
        std::abs(got - want) < DbTolerance,
        qPrintable(QStringLiteral("got %1, want %2").arg(got, 0, 'g', 12).arg(want, 0, 'g', 12)));
}

// Fields after the kind: f, corner frequency, type code, slope code, expected dB.
void TestCurveMath::cutFilters_data()
{
    QTest::addColumn<bool>("low");
    QTest::addColumn<QStringList>("fields");
    for (const char *kind : {"lowcut", "highcut"}) {
        const QList<QStringList> rows = referenceRows(QString::fromLatin1(kind));
        for (int i = 0; i < rows.size(); ++i) {
            QTest::addRow("%s type %s slope %s fc %s f %s", kind, qPrintable(rows[i][3]),
                          qPrintable(rows[i][4]), qPrintable(rows[i][2]), qPrintable(rows[i][1]))
                << (QLatin1String(kind) == QLatin1String("lowcut")) << rows[i];
        }
    }
}

// Unlike the single sections in prototypes, q is not read from the file but looked up by type and
// slope, so this covers the section table and the summing together.
void TestCurveMath::cutFilters()
{
    QFETCH(bool, low);
    QFETCH(QStringList, fields);
    const double got = cutFilterDb(low, fields[1].toDouble(), fields[2].toDouble(),
                                   fields[3].toInt(), fields[4].toInt());
    const double want = fields[5].toDouble();
    QVERIFY2(
        std::abs(got - want) < DbTolerance,
        qPrintable(QStringLiteral("got %1, want %2").arg(got, 0, 'g', 12).arg(want, 0, 'g', 12)));
}

void TestCurveMath::evaluationFrequencies_data()
{
    QTest::addColumn<int>("point");
    QTest::addColumn<double>("hz");
    for (const QStringList &r : referenceRows(QStringLiteral("evalfreq"))) {
        QTest::addRow("a=%s", qPrintable(r[1])) << r[1].toInt() << r[2].toDouble();
    }
}

void TestCurveMath::evaluationFrequencies()
{
    QFETCH(int, point);
    QFETCH(double, hz);
    // A relative limit, as the frequencies span three decades: at 1000 Hz it allows 1e-9 Hz.
    QVERIFY(std::abs(evalFreq(point) - hz) <= hz * 1e-12);
}

void TestCurveMath::channelTotal()
{
    // Bands and cut filters read from the reference file, total compared point by point.
    CurveState s = flatChannel(0);
    // Rows may come in any order: count ends up as the highest index plus one, and a band skipped
    // in between keeps its 0 dB default and adds nothing.
    for (const QStringList &r : referenceRows(QStringLiteral("band"))) {
        const int i = r[1].toInt();
        s.bands[size_t(i)] =
            BandState{r[2].toDouble(), r[3].toDouble(), r[4].toDouble(), r[5].toInt()};
        s.count = std::max(s.count, i + 1);
    }
    // Field 1 picks the filter: 0 is the low cut, anything else the high cut. The q slots must be
    // filled here as well, since sectionQs leaves them alone when it doesn't know the codes.
    for (const QStringList &r : referenceRows(QStringLiteral("cut"))) {
        CutState &c = r[1].toInt() == 0 ? s.lowCut : s.highCut;
        c.freq = r[2].toDouble();
        c.type = r[3].toInt();
        c.slope = r[4].toInt();
        QVERIFY(sectionQs(c.type, c.slope, c.q));
    }
    // With no band rows at all, the comparison would run on an empty channel.
    QVERIFY(s.count > 0);

    const Geometry geo = Geometry::forSize(1037, 186);
    auto points = std::make_unique<CurvePoints>();
    computePoints(geo, s, *points);
    const QList<QStringList> rows = referenceRows(QStringLiteral("curve"));
    for (const QStringList &r : rows) {
        const int a = r[1].toInt();
        // The points hold pixel positions, so the y value is mapped back to dB before it is
        // compared. This makes the test depend on dbOfY being the inverse of yOfDb, which mappings
        // checks.
        const double got = geo.dbOfY(points->totalY[a]);
        QVERIFY2(std::abs(got - r[2].toDouble()) < DbTolerance,
                 qPrintable(QStringLiteral("point %1: got %2, want %3").arg(a).arg(got).arg(r[2])));
        QCOMPARE(points->totalX[a], geo.xOfFreq(evalFreq(a)));
    }
}

// The size is chosen for round numbers: the plot is 1000 by 360 pixels and spans +12 to -24 dB, 36
// dB in all, hence 10 pixels per dB. The zero line lies 120 pixels below the top at 130. Across,
// 20 Hz to 20 kHz is three decades on a log scale, so 200 Hz sits at one third of the width.
void TestCurveMath::mappings()
{
    const Geometry g = Geometry::forSize(1045, 395);
    QCOMPARE(g.plotW, 1000);
    QCOMPARE(g.plotH, 360);
    QCOMPARE(g.pxPerDb, 10.0);
    QCOMPARE(g.y0dB, 130.0);
    QCOMPARE(g.yOfDb(12), double(Y0));
    QCOMPARE(g.yOfDb(-24), double(Y0 + g.plotH));
    QCOMPARE(g.cutHandleY(), g.yOfDb(-12));
    QVERIFY(std::abs(g.xOfFreq(20) - X0) < 1e-9);
    QVERIFY(std::abs(g.xOfFreq(20000) - (X0 + g.plotW)) < 1e-9);
    QVERIFY(std::abs(g.xOfFreq(200) - (X0 + g.plotW / 3.0)) < 1e-9);
    QCOMPARE(g.dbOfY(g.yOfDb(-7.3)), -7.3);

    // The pixel-to-frequency base is 2.71828, so the right edge falls just short of 20 kHz.
    const double edge = g.freqOfX(X0 + g.plotW);
    QVERIFY(edge < 20000 && edge > 19999.0);
    QVERIFY(std::abs(g.freqOfX(X0) - 20.0) < 1e-4);
}

void TestCurveMath::bandEdgeCases()
{
    // QCOMPARE's tolerance for doubles is relative, so against 0.0 it leaves no slack: a 0 dB band
    // has to give a true zero, at its centre as well as far from it.
    for (double f : {20.0, 100.0, 999.0, 1000.0, 20000.0}) {
        QCOMPARE(peakingDb(f, 1000, 0.0, 2.0), 0.0);
    }
    // At its centre a peak reaches its full gain whatever q is, shown with a narrow boost and a
    // wide cut. Three decades away next to nothing is left.
    QVERIFY(std::abs(peakingDb(1000, 1000, 12.0, 4.0) - 12.0) < 1e-12);
    QVERIFY(std::abs(peakingDb(1000, 1000, -12.0, 0.3) + 12.0) < 1e-12);
    QVERIFY(std::abs(peakingDb(20, 20000, 12.0, 1.0)) < 1e-3);
    // At the corner a shelf has half its gain in dB, so 6 gives 3 and -6 gives -3.
    QVERIFY(std::abs(lowShelfDb(1000, 1000, 6.0, 0.7) - 3.0) < 1e-9);
    QVERIFY(std::abs(highShelfDb(1000, 1000, -6.0, 0.7) + 3.0) < 1e-9);
    // At the corner a section's magnitude equals its q: 20 * log10(0.707) is about -3.0116 dB.
    QVERIFY(std::abs(lowCutSectionDb(100, 100, 0.707) + 3.0116) < 1e-4);
}

// Unused slots must come out as 0, because cutFilterDb skips them by that value. The last two rows
// pin down that slope 0 is accepted before the type is looked at, even for type 9. Each list needs
// SectionSlots entries, as the test indexes it by slot.
void TestCurveMath::sectionTable_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("slope");
    QTest::addColumn<QList<double>>("qs");
    QTest::newRow("Butterworth -12") << 1 << 1 << QList<double>{0.707, 0, 0, 0};
    QTest::newRow("Butterworth -18") << 1 << 2 << QList<double>{0.906, 0.5, 0, 0};
    QTest::newRow("Butterworth -36") << 1 << 4 << QList<double>{2.536, 0.9, 0.601, 0.51};
    QTest::newRow("Bessel -24") << 2 << 3 << QList<double>{0.577, 0.577, 0.577, 0};
    QTest::newRow("Linkwitz -12") << 3 << 1 << QList<double>{0.5, 0, 0, 0};
    QTest::newRow("Linkwitz -18") << 3 << 2 << QList<double>{0.607, 0.507, 0, 0};
    QTest::newRow("Linkwitz -24") << 3 << 3 << QList<double>{0.7412, 0.606, 0.5412, 0};
    QTest::newRow("Linkwitz -36") << 3 << 4 << QList<double>{0.5412, 1.306, 0.5412, 1.306};
    QTest::newRow("off, any type") << 2 << 0 << QList<double>{0, 0, 0, 0};
    QTest::newRow("off, unknown type") << 9 << 0 << QList<double>{0, 0, 0, 0};
}

void TestCurveMath::sectionTable()
{
    QFETCH(int, type);
    QFETCH(int, slope);
    QFETCH(QList<double>, qs);
    // Prefilled with 9 so that a slot sectionQs forgets to write shows up instead of passing as 0.
    SectionQs out{{9, 9, 9, 9}};
    QVERIFY(sectionQs(type, slope, out));
    for (int s = 0; s < SectionSlots; ++s) {
        QCOMPARE(out[size_t(s)], qs[s]);
    }
}

void TestCurveMath::sectionTableKeepsSlotsForUnknownCodes()
{
    const SectionQs before{{0.1, 0.2, 0.3, 0.4}};
    // Types 0 and 4 lie just outside the known range, slopes 5 and -1 likewise, each paired with a
    // valid other half. The first pair is spelled out to fix the element type; the rest convert to
    // it.
    for (auto [type, slope] : {std::pair{0, 1}, {4, 2}, {1, 5}, {1, -1}}) {
        SectionQs out = before;
        QVERIFY(!sectionQs(type, slope, out));
        QCOMPARE(out, before);
    }
}

// Passed bands must add nothing, however high their gain, and a band at 0 dB must lie on the zero
// line.
void TestCurveMath::flatChannelIsTheZeroLine()
{
    const Geometry geo = Geometry::forSize(800, 300);
    auto points = std::make_unique<CurvePoints>();
    CurveState s = flatChannel(31);
    for (BandState &b : s.bands) {
        b.gainDb = 9.0; // loud, but every band is passed
        b.passed = 127;
    }
    computePoints(geo, s, *points);
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        QCOMPARE(points->totalY[a], geo.y0dB);
    }
    // With the last argument true, bandAreaPath must return an empty path for each band.
    for (int i = 0; i < MaxBands; ++i) {
        QVERIFY(bandAreaPath(geo, *points, i, true).isEmpty());
    }

    // A 0 dB band lies exactly on the zero line, so its area starts right at point 8.
    s = flatChannel(1);
    // The same points object is filled again, so the values of the first half are overwritten
    // before band 0 is looked at.
    computePoints(geo, s, *points);
    const QPainterPath flat = bandAreaPath(geo, *points, 0, false);
    QCOMPARE(flat.elementAt(0).type, QPainterPath::MoveToElement);
    QCOMPARE(flat.elementAt(0).x, toSingle(points->bandX[0][FirstPoint]));
    QCOMPARE(flat.elementAt(0).y, toSingle(geo.y0dB));
}

// computePoints leaves the points of a passed band as they were, so its old outline stays
// available. The gain goes to -12 dB while the band is passed, yet bandY still has to show the 6
// dB shape. This only works if the caller keeps using the same CurvePoints.
void TestCurveMath::passedBandKeepsItsPoints()
{
    const Geometry geo = Geometry::forSize(800, 300);
    auto points = std::make_unique<CurvePoints>();
    CurveState s = flatChannel(3);
    s.bands[1].gainDb = 6.0;
    computePoints(geo, s, *points);
    const double peakY = points->bandY[1][100];
    s.bands[1].passed = 127;
    s.bands[1].gainDb = -12.0;
    computePoints(geo, s, *points);
    QCOMPARE(points->bandY[1][100], peakY);
    // The other two bands are at 0 dB, so with band 1 passed the total is back on the zero line.
    QCOMPARE(points->totalY[100], geo.y0dB);
}

// Band 0 can become a low shelf and band 4 a high shelf, using the same frequency, gain and q. The
// channel has five bands so that band 4 is in use.
void TestCurveMath::shelvesReplaceBandsZeroAndFour()
{
    CurveState s = flatChannel(5);
    s.bands[0] = BandState{100, 6.0, 0.7, 0};
    s.bands[4] = BandState{5000, -6.0, 0.7, 0};
    QCOMPARE(bandDb(s, 0, 20), peakingDb(20, 100, 6.0, 0.7));
    s.lowShelf = ShelfOn;
    s.highShelf = ShelfOn;
    QCOMPARE(bandDb(s, 0, 20), lowShelfDb(20, 100, 6.0, 0.7));
    QCOMPARE(bandDb(s, 4, 20000), highShelfDb(20000, 5000, -6.0, 0.7));
    QVERIFY(bandDb(s, 0, 20) > 5.5);     // on the plateau below the corner
    QVERIFY(bandDb(s, 4, 20000) < -5.5); // on the plateau above the corner
    s.lowShelf = 1;                      // only 127 switches a shelf on
    QCOMPARE(bandDb(s, 0, 20), peakingDb(20, 100, 6.0, 0.7));
}

void TestCurveMath::pathsDropRepeatedEndPoints()
{
    const Geometry geo = Geometry::forSize(1037, 186);
    auto points = std::make_unique<CurvePoints>();
    CurveState s = flatChannel(2);
    s.bands[1] = BandState{1000, 6.0, 1.0, 0};
    computePoints(geo, s, *points);

    // Points 8..247 lie below 20 kHz and 248..252 all at it: 241 distinct x values.
    const QPainterPath curve = curvePath(*points);
    // Points 8 to 247 make 240, plus one for the five that share 20 kHz.
    QCOMPARE(curve.elementCount(), 241);
    QCOMPARE(curve.elementAt(240).x, toSingle(geo.xOfFreq(20000)));
    for (int e = 1; e < curve.elementCount(); ++e) {
        QVERIFY(curve.elementAt(e).x > curve.elementAt(e - 1).x);
    }

    // An active band starts on the zero line at the plot's left edge, runs through its 241
    // points and closes on the zero line at the right edge.
    const QPainterPath area = bandAreaPath(geo, *points, 1, false);
    // The 241 curve points plus one zero-line point at each end. The flat band in
    // flatChannelIsTheZeroLine differs: its path starts at its first point.
    QCOMPARE(area.elementCount(), 243);
    QCOMPARE(QPointF(area.elementAt(0)), QPointF(X0, toSingle(geo.y0dB)));
    QCOMPARE(QPointF(area.elementAt(242)), QPointF(X0 + geo.plotW, toSingle(geo.y0dB)));
    QCOMPARE(area.elementAt(1).y, toSingle(points->bandY[1][FirstPoint]));
}

void TestCurveMath::handlesAndArrows()
{
    const Geometry geo = Geometry::forSize(1045, 395);
    const QPointF band = bandHandlePos(geo, BandState{200, -6.0, 1.0, 0});
    // 200 Hz is a third of the plot's width. The limit is looser than in mappings because handle
    // positions go through single precision, as the cut handle check below shows.
    QVERIFY(std::abs(band.x() - (X0 + 1000 / 3.0)) < 1e-3);
    // 130 for the zero line plus 6 dB at 10 pixels each.
    QCOMPARE(band.y(), 190.0);
    QCOMPARE(cutHandlePos(geo, 20).y(), 250.0); // the -12 dB line, on or off
    QCOMPARE(cutHandlePos(geo, 20).x(), toSingle(geo.xOfFreq(20)));

    // Both values fit 90 - 5 * q: 90 - 1.5 is 88.5 and 90 - 75 is 15. A larger q brings the arrows
    // closer to the handle.
    QCOMPARE(qArrowDistance(0.3), 88.5f);
    QCOMPARE(qArrowDistance(15.0), 15.0f);
    // The left arrow ends 15 pixels before the handle, at 185, and reaches 32 further to 153; the
    // right one runs from 215 to 247. Both are 20 high, centred on the handle's y.
    QCOMPARE(leftArrowRect(QPointF(200, 100), 15.0f), QRectF(153, 90, 32, 20));
    QCOMPARE(rightArrowRect(QPointF(200, 100), 15.0f), QRectF(215, 90, 32, 20));

    // Left arrow from (185, 100) to (153, 100): tip at the end, head 20 long and 20 wide, shaft
    // 8 wide from the start to the head's base.
    const ArrowShape left = arrowShape(QPoint(185, 100), QPoint(153, 100));
    QCOMPARE(left.head, QPolygon({QPoint(153, 100), QPoint(173, 90), QPoint(173, 110)}));
    QCOMPARE(left.shaft,
             QPolygon({QPoint(185, 96), QPoint(173, 96), QPoint(173, 104), QPoint(185, 104)}));
    const ArrowShape right = arrowShape(QPoint(215, 100), QPoint(247, 100));
    // The right arrow is the left one turned by 180 degrees, not mirrored, so the lower wing comes
    // before the upper one. QPolygon compares its points in order.
    QCOMPARE(right.head, QPolygon({QPoint(247, 100), QPoint(227, 110), QPoint(227, 90)}));
}

void TestCurveMath::updatePointsMatchesAFullEvaluation()
{
    // A drag re-evaluates only the moved band; the total must be the one a full evaluation gives,
    // to the last bit, also across a band that is passed or a shelf.
    const Geometry geo = Geometry::forSize(1037, 186);
    CurveState s = flatChannel(31);
    // Gains run from -3 to 3 dB and q from 0.5 to 6.5, so neighbouring bands differ and a mix-up
    // between them would change the total.
    for (int i = 0; i < MaxBands; ++i) {
        s.bands[size_t(i)].gainDb = (i % 7) - 3.0;
        s.bands[size_t(i)].q = 0.5 + i * 0.2;
    }
    s.bands[3].passed = 127;
    s.lowShelf = ShelfOn;
    sectionQs(1, 4, s.lowCut.q);
    s.highCut.freq = 12000;
    sectionQs(3, 2, s.highCut.q);
    auto updated = std::make_unique<CurvePoints>();
    computePoints(geo, s, *updated);

    s.bands[12].freq = 700;
    s.bands[12].gainDb = 9.5;
    s.bands[0].q = 2.0;
    // The high cut moves too, although the list passed to updatePoints names only bands 12 and 0.
    // The update has to pick up a change to the cut filters without being told.
    s.highCut.freq = 9000;
    updatePoints(geo, s, *updated, {12, 0});
    // A fresh object, so that stale values in the updated one can't match by accident. Band 3 is
    // not compared: it is passed, and a passed band's points are not written.
    auto full = std::make_unique<CurvePoints>();
    computePoints(geo, s, *full);
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        QCOMPARE(updated->totalY[a], full->totalY[a]);
        QCOMPARE(updated->bandY[12][a], full->bandY[12][a]);
        QCOMPARE(updated->bandY[0][a], full->bandY[0][a]);
    }
}

// With margin 2, strip 1 covers x 62 to 130 and takes elements 2 to 4: the segments 20-100 and
// 100-130. The one starting at 130 only touches the limit and is left out. Strip 5 starts at 318,
// past the last element at 300, so it stays empty. With margin 40, strip 0 reaches to 104 and so
// takes in the segment from 100 to 130 as well.
void TestCurveMath::stripStretches_data()
{
    QTest::addColumn<double>("margin");
    QTest::addColumn<QList<int>>("firstLast"); // per strip; first > last: nothing reaches it

    // Elements at x 0, 10, 20, 100, 130, 300 in strips 64 wide: each strip takes every segment
    // that comes within the margin, and the run between.
    QTest::newRow("margin 2") << 2.0 << QList<int>{0, 3, 2, 4, 3, 5, 4, 5, 4, 5, 0, -1};
    // A wider margin reaches further: the long last segment into every strip from 1 on.
    QTest::newRow("margin 40") << 40.0 << QList<int>{0, 4, 2, 5, 2, 5, 4, 5, 4, 5, 4, 5};
}

void TestCurveMath::stripStretches()
{
    QFETCH(double, margin);
    QFETCH(QList<int>, firstLast);
    QPainterPath line;
    line.moveTo(0, 5);
    for (double x : {10.0, 20.0, 100.0, 130.0, 300.0}) {
        line.lineTo(x, 5);
    }
    // The CurveMath:: prefix is needed: inside this class the bare name finds the test slot first.
    const std::vector<Stretch> got = CurveMath::stripStretches(line, 64, 6, margin);
    QCOMPARE(int(got.size()), 6);
    QList<int> flat;
    for (const Stretch &st : got) {
        // Empty stretches are written as 0, -1 whatever indices they hold, to match the data rows.
        flat << (st.empty() ? 0 : st.first) << (st.empty() ? -1 : st.last);
    }
    QCOMPARE(flat, firstLast);

    // A part is its run of elements; an area's part is dropped to the closing line at both ends.
    const Stretch one = got[1];
    const QPainterPath part = stretchPath(line, one);
    QCOMPARE(part.elementCount(), one.last - one.first + 1);
    QCOMPARE(QPointF(part.elementAt(0)), QPointF(line.elementAt(one.first)));
    const QPainterPath area = stretchArea(line, one, 50);
    QCOMPARE(area.elementCount(), one.last - one.first + 3);
    QCOMPARE(QPointF(area.elementAt(0)), QPointF(line.elementAt(one.first).x, 50));
    QCOMPARE(QPointF(area.elementAt(area.elementCount() - 1)),
             QPointF(line.elementAt(one.last).x, 50));
    QVERIFY(stretchPath(line, Stretch{}).isEmpty());
    QVERIFY(stretchArea(line, Stretch{}, 50).isEmpty());
    // The line lies at y 5, half a pixel from 5.5: within 0.6 but not within 0.4.
    QVERIFY(stretchWithin(line, got[0], 5.5, 0.6));
    QVERIFY(!stretchWithin(line, got[0], 5.5, 0.4));
}

// At 1.5 a strip of 64 device pixels is about 42.67 units wide, so strip borders fall between
// whole coordinates.
void TestCurveMath::drawingInStripsEqualsTheWholeDrawing_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("1") << qreal(1);
    QTest::newRow("2") << qreal(2);
    QTest::newRow("1.5") << qreal(1.5);
}

void TestCurveMath::drawingInStripsEqualsTheWholeDrawing()
{
    // The total curve and a band area, cut into strips and each part drawn clipped to its strip,
    // must give exactly the pixels of the whole outline: the curve relies on that for its speed.
    QFETCH(qreal, scale);
    const Geometry geo = Geometry::forSize(1037, 186);
    CurveState s = flatChannel(31);
    // Gains from -8 to 8 dB and q from 0.4 to 6.9 give a restless curve. Band 14, whose area is
    // drawn, gets -6 dB at q 3.
    for (int i = 0; i < MaxBands; ++i) {
        s.bands[size_t(i)].gainDb = ((i * 5) % 17) - 8.0;
        s.bands[size_t(i)].q = 0.4 + (i % 6) * 1.3;
    }
    sectionQs(1, 4, s.lowCut.q);
    s.lowCut.freq = 40;
    auto points = std::make_unique<CurvePoints>();
    computePoints(geo, s, *points);
    const QPainterPath curve = curvePath(*points);
    const QPainterPath area = bandAreaPath(geo, *points, 14, false);
    // Rounded the same way as the closing line inside the area path. A different y would shift the
    // lower edge of the parts and change its antialiased pixels.
    const double zeroY = toSingle(geo.y0dB);

    const QSize pixels = (QSizeF(1037, 186) * scale).toSize();
    const int stripPx = 64;
    // Rounded up so the last, partly filled strip is drawn too: at scale 1, 1037 pixels need 17
    // strips.
    const int strips = (pixels.width() + stripPx - 1) / stripPx;
    const QTransform toDevice = QTransform::fromScale(scale, scale);
    auto blank = [&] {
        QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(25, 25, 25));
        return img;
    };
    const QPen pen(Qt::green, 2);
    const QColor fill(255, 0, 0, 60);

    QImage whole = blank();
    {
        // The inner block ends the painter before the image is used again.
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(toDevice);
        p.fillPath(area, fill);
        p.setPen(pen);
        p.drawPath(curve);
    }
    QImage pieces = blank();
    {
        QPainter p(&pieces);
        p.setRenderHint(QPainter::Antialiasing);
        // Strip widths are passed in path units, hence the division by scale. The curve gets the
        // larger margin because its 2-wide pen paints beyond the outline, so a segment in the next
        // strip can still colour pixels in this one.
        const std::vector<Stretch> areaParts =
            CurveMath::stripStretches(area, stripPx / scale, strips, 2.0);
        const std::vector<Stretch> curveParts =
            CurveMath::stripStretches(curve, stripPx / scale, strips, 4.0);
        for (int k = 0; k < strips; ++k) {
            // The clip is set without a transform so that it falls on whole device pixels, and it
            // stays put when the scale is applied afterwards. Each pixel then belongs to one
            // strip, and the translucent fill is never blended twice along a border.
            p.resetTransform();
            p.setClipRect(QRect(k * stripPx, 0, stripPx, pixels.height()));
            p.setTransform(toDevice);
            // Fill first, then curve, as in the whole drawing; the other way round would tint the
            // line.
            p.fillPath(stretchArea(area, areaParts[size_t(k)], zeroY), fill);
            p.setPen(pen);
            p.drawPath(stretchPath(curve, curveParts[size_t(k)]));
        }
    }
    QCOMPARE(pieces, whole);
}

// No GUI application is created, so the test runs without a display. That is enough here because
// the drawing goes into a QImage and uses no text.
QTEST_GUILESS_MAIN(TestCurveMath)
#include "tst_curvemath.moc"
