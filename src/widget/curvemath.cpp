/*
 * Computes the response curve's numbers and turns them into shapes to draw. Geometry::forSize
 * derives the plot's scales from a widget size, and the other functions take that Geometry. Band
 * and cut responses are evaluated in dB at a fixed row of frequencies into CurvePoints, where the
 * total is summed from the stored band values, so bands have to be evaluated before it.
 * bandAreaPath and curvePath read those arrays, and the stretch functions then cut the paths into
 * strips. No state is kept between calls.
 */
#include "curvemath.h"

#include <algorithm>
#include <cmath>

namespace CurveMath {

namespace {

double magnitudeDb(double re, double im)
{
    // Takes the base-10 logarithm as ln / Ln10, so a magnitude of 10 gives 20 dB. A magnitude of 0
    // gives minus infinity.
    return std::log(std::sqrt(re * re + im * im)) * 20.0 / Ln10;
}

// Shelf prototype A (s^2 + (sqrt(A)/Q) s + A) / (A s^2 + (sqrt(A)/Q) s + 1) at s = j r.
double shelfDb(double r, double gainDb, double q)
{
    // With r = 0 both p and d are 1 and the magnitude is a * a, the full gain. For large r it
    // tends to 1, or 0 dB, so the boost or cut lies below the corner. At r = 1 it is a, half the
    // gain in dB.
    const double a = bandFactor(gainDb);
    const double rq = r / q;
    const double p = 1.0 - r * r * a;
    const double d = p * p + rq * rq * a;
    const double re = a * ((a - r * r) * p / d + rq * rq * a / d);
    const double im = a * std::sqrt(a) * r * (r * r + p - a) / (q * d);
    return magnitudeDb(re, im);
}

// Second-order section 1 / (s^2 + s/Q + 1) at s = j r.
double sectionDb(double r, double q)
{
    const double u = 1.0 - r * r;
    const double rq = r / q;
    const double d = u * u + rq * rq;
    // This is the reciprocal of u + j rq; its imaginary part is really negative, but the sign
    // drops out when the magnitude is squared. At r = 1 the magnitude equals q, so q = 0.707 gives
    // about -3 dB at the corner.
    return magnitudeDb(u / d, rq / d);
}

} // namespace

Geometry Geometry::forSize(int w, int h)
{
    Geometry g;
    // The margins are X0 = 30 on the left plus 15 on the right, and Y0 = 10 on top plus 25 below.
    // A 645 x 395 widget gets a 600 x 360 plot: 10 px per dB, and 200 px for each of the three
    // decades from 20 Hz to 20 kHz.
    g.plotW = w - 45;
    g.plotH = h - 35;
    g.pxPerDb = g.plotH / RangeDb;
    g.pxPerLn = g.plotW / 3.0 / Ln10;
    // Has to stay the same arithmetic as yOfDb(0), because bandAreaPath compares the two for exact
    // equality.
    g.y0dB = g.pxPerDb * 12 + 10;
    return g;
}

double Geometry::xOfFreq(double hz) const
{
    return X0 + (std::log(hz) - Ln20) * pxPerLn;
}

double Geometry::yOfDb(double db) const
{
    return (TopDb - db) * pxPerDb + Y0;
}

double Geometry::freqOfX(double x) const
{
    // Inverts xOfFreq apart from the slightly different base. It divides by pxPerLn, so the plot
    // width must not be 0.
    return std::pow(PixelBase, (x - X0) / pxPerLn + Ln20);
}

double Geometry::dbOfY(double y) const
{
    return TopDb - (y - Y0) / pxPerDb;
}

double Geometry::cutHandleY() const
{
    return Y0 + 24 * pxPerDb;
}

double toSingle(double v)
{
    return static_cast<float>(v);
}

double evalFreq(int a)
{
    // The quotient picks the octave above 15.625 Hz and the remainder the step within it. Point 8
    // gives 15.625 * 2^(1/3), about 19.69 Hz; point 247 gives about 19585 Hz, and points 248 to
    // 252 all end at the 20000 limit.
    const double f = double(1 << (a / 24)) * 15.625 * std::pow(2.0, (a % 24) / 24.0);
    return std::min(f, 20000.0);
}

double bandFactor(double gainDb)
{
    return std::pow(10.0, gainDb / 40.0);
}

// Peaking prototype (s^2 + (A/Q) s + 1) / (s^2 + s / (A Q) + 1) at s = j f/f0.
double peakingDb(double f, double f0, double gainDb, double q)
{
    // At f = f0, u is 0 and the result is a * a, which is the full gain. With a gain of 0 dB, a is
    // 1, numerator and denominator agree and the result is 0 dB at any frequency. q must not be 0.
    const double a = bandFactor(gainDb);
    const double r = f / f0;
    const double u = 1.0 - r * r;
    const double raq = r / (a * q);
    const double rq = r / q;
    const double d = u * u + raq * raq;
    const double re = (u * u + rq * rq) / d;
    const double im = (a * r * u / q - r * u / (a * q)) / d;
    return magnitudeDb(re, im);
}

double lowShelfDb(double f, double f0, double gainDb, double q)
{
    return shelfDb(f / f0, gainDb, q);
}

double highShelfDb(double f, double f0, double gainDb, double q)
{
    // The inverted ratio mirrors the low shelf around f0: frequencies far above it give a small
    // ratio and so the full gain.
    return shelfDb(f0 / f, gainDb, q);
}

double lowCutSectionDb(double f, double fc, double q)
{
    return sectionDb(fc / f, q);
}

double highCutSectionDb(double f, double fc, double q)
{
    return sectionDb(f / fc, q);
}

bool sectionQs(int type, int slope, SectionQs &out)
{
    // Rows by slope code 1..4 (-12, -18, -24, -36 dB/Oct), columns by type. Each code uses as many
    // second-order sections as its number; -18 dB/Oct is drawn with two of them.
    static const SectionQs table[4][3] = {
        {{{0.707, 0, 0, 0}}, {{0.577, 0, 0, 0}}, {{0.5, 0, 0, 0}}},
        {{{0.906, 0.5, 0, 0}}, {{0.577, 0.577, 0, 0}}, {{0.607, 0.507, 0, 0}}},
        {{{1.336, 0.9, 0.5, 0}}, {{0.577, 0.577, 0.577, 0}}, {{0.7412, 0.606, 0.5412, 0}}},
        {{{2.536, 0.9, 0.601, 0.51}},
         {{0.577, 0.577, 0.577, 0.577}},
         {{0.5412, 1.306, 0.5412, 1.306}}},
    };
    // Has to come before the range check, which would refuse slope 0.
    if (slope == 0) {
        out.fill(0.0);
        return true;
    }
    if (slope < 1 || slope > 4 || type < 1 || type > 3) {
        return false;
    }
    // The codes count from 1, the table from 0: slope 3 with type 2 reads table[2][1], three
    // sections of 0.577 and one empty slot.
    out = table[slope - 1][type - 1];
    return true;
}

double bandDb(const CurveState &state, int i, double f)
{
    const BandState &b = state.bands[size_t(i)];
    // The shelf flags matter for bands 0 and 4 alone; with a flag at another value than ShelfOn
    // the band is a peaking one. The caller keeps i within the array.
    if (i == 0 && state.lowShelf == ShelfOn) {
        return lowShelfDb(f, b.freq, b.gainDb, b.q);
    }
    if (i == 4 && state.highShelf == ShelfOn) {
        return highShelfDb(f, b.freq, b.gainDb, b.q);
    }
    return peakingDb(f, b.freq, b.gainDb, b.q);
}

// Adds the present cut sections slot by slot, the low cut before the high cut in each slot.
static double addCutSections(const CurveState &state, double f, double total)
{
    for (int s = 0; s < SectionSlots; ++s) {
        const double lq = state.lowCut.q[size_t(s)];
        // A zero marks an absent section and must be skipped, since sectionDb divides by q.
        // Sections in series multiply their magnitudes, so their dB values add.
        if (lq != 0.0) {
            total += lowCutSectionDb(f, state.lowCut.freq, lq);
        }
        const double hq = state.highCut.q[size_t(s)];
        if (hq != 0.0) {
            total += highCutSectionDb(f, state.highCut.freq, hq);
        }
    }
    return total;
}

namespace {

void evaluateBand(const Geometry &geo, const CurveState &state, CurvePoints &points, int i)
{
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        const double f = evalFreq(a);
        const double db = bandDb(state, i, f);
        // The dB value is stored beside the coordinates because evaluateTotal sums it; the
        // coordinates hold for this geometry alone.
        points.bandDb[i][a] = db;
        points.bandX[i][a] = geo.xOfFreq(f);
        points.bandY[i][a] = geo.yOfDb(db);
    }
}

// The total from the bands' stored values, added in band order, then the cut sections.
void evaluateTotal(const Geometry &geo, const CurveState &state, CurvePoints &points, int count)
{
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        const double f = evalFreq(a);
        double total = 0.0;
        for (int i = 0; i < count; ++i) {
            // A passed band's stored values may be out of date, so they must stay out of the sum.
            if (state.bands[size_t(i)].passed == 0) {
                total += points.bandDb[i][a];
            }
        }
        total = addCutSections(state, f, total);
        points.totalX[a] = geo.xOfFreq(f);
        points.totalY[a] = geo.yOfDb(total);
    }
}

} // namespace

void computePoints(const Geometry &geo, const CurveState &state, CurvePoints &points)
{
    // Keeps the loops inside the fixed arrays: a count of 40 is treated as 31, a negative one as
    // 0, which leaves just the cut sections in the total.
    const int count = std::clamp(state.count, 0, MaxBands);
    for (int i = 0; i < count; ++i) {
        if (state.bands[size_t(i)].passed == 0) {
            evaluateBand(geo, state, points, i);
        }
    }
    evaluateTotal(geo, state, points, count);
}

void updatePoints(const Geometry &geo, const CurveState &state, CurvePoints &points,
                  const QList<int> &bands)
{
    const int count = std::clamp(state.count, 0, MaxBands);
    // A band that has just stopped being passed must be listed, as its arrays were not kept up
    // meanwhile. After a change of geometry computePoints is needed, since unlisted bands keep
    // their old coordinates. Indices outside the count are ignored.
    for (int i : bands) {
        if (i >= 0 && i < count && state.bands[size_t(i)].passed == 0) {
            evaluateBand(geo, state, points, i);
        }
    }
    evaluateTotal(geo, state, points, count);
}

QPainterPath bandAreaPath(const Geometry &geo, const CurvePoints &points, int band, bool passed)
{
    QPainterPath path;
    if (passed || band < 0 || band >= MaxBands) {
        return path;
    }
    path.reserve(PointSlots);
    const double *xs = points.bandX[band];
    const double *ys = points.bandY[band];
    const double zeroY = toSingle(geo.y0dB);
    double lastX = toSingle(xs[FirstPoint]);
    // A first point exactly on the 0 dB line can start the outline itself; otherwise the outline
    // starts on that line at the plot's edge. Point 8 lies just below 20 Hz, so the first segment
    // then runs slightly to the left of X0.
    if (ys[FirstPoint] == geo.y0dB) {
        path.moveTo(lastX, toSingle(ys[FirstPoint]));
    } else {
        path.moveTo(X0, zeroY);
        path.lineTo(lastX, toSingle(ys[FirstPoint]));
    }
    for (int a = FirstPoint + 1; a <= LastPoint; ++a) {
        const double x = toSingle(xs[a]);
        // Compares the rounded values, so points that share one x in single precision are dropped
        // along with the repeated 20 kHz ones. lastX moves on with kept points only.
        if (x > lastX) {
            path.lineTo(x, toSingle(ys[a]));
            lastX = x;
        }
    }
    // Ends on the 0 dB line at the right edge; filling closes the outline back to its start.
    path.lineTo(X0 + geo.plotW, zeroY);
    return path;
}

QPainterPath curvePath(const CurvePoints &points)
{
    QPainterPath path;
    path.reserve(PointSlots);
    double lastX = toSingle(points.totalX[FirstPoint]);
    // Unlike a band's area, the curve starts at its own first point and is not brought to the 0 dB
    // line.
    path.moveTo(lastX, toSingle(points.totalY[FirstPoint]));
    for (int a = FirstPoint + 1; a <= LastPoint; ++a) {
        const double x = toSingle(points.totalX[a]);
        if (x > lastX) {
            path.lineTo(x, toSingle(points.totalY[a]));
            lastX = x;
        }
    }
    return path;
}

std::vector<Stretch> stripStretches(const QPainterPath &polyline, double width, int strips,
                                    double margin)
{
    std::vector<Stretch> out(size_t(std::max(strips, 0)));
    if (out.empty() || width <= 0) {
        return out;
    }
    const int n = polyline.elementCount();
    for (int e = 1; e < n; ++e) {
        const double a = polyline.elementAt(e - 1).x;
        const double b = polyline.elementAt(e).x;
        // Segments may run leftwards, hence min and max. With width 64 and margin 4, a segment
        // from x = 60 to 70 gives lo = floor(56 / 64) = 0 and hi = floor(74 / 64) = 1, so it
        // belongs to strips 0 and 1.
        const double lo = std::floor((std::min(a, b) - margin) / width);
        const double hi = std::floor((std::max(a, b) + margin) / width);
        // Written as a negation so that a NaN bound is skipped too.
        if (!(hi >= 0 && lo < strips)) {
            continue;
        }
        // The bounds are limited while still doubles, so far-off coordinates cannot overflow the
        // conversion to int.
        for (int s = int(std::max(lo, 0.0)); s <= int(std::min(hi, strips - 1.0)); ++s) {
            Stretch &st = out[size_t(s)];
            if (st.empty()) {
                st.first = e - 1;
            }
            st.last = e;
        }
    }
    return out;
}

QPainterPath stretchPath(const QPainterPath &polyline, Stretch s)
{
    QPainterPath path;
    if (s.empty()) {
        return path;
    }
    path.reserve(s.last - s.first + 1);
    path.moveTo(polyline.elementAt(s.first));
    for (int e = s.first + 1; e <= s.last; ++e) {
        path.lineTo(polyline.elementAt(e));
    }
    return path;
}

QPainterPath stretchArea(const QPainterPath &polyline, Stretch s, double closeY)
{
    QPainterPath path;
    if (s.empty()) {
        return path;
    }
    // Room for the stretch's own elements and the two points on the closing line.
    path.reserve(s.last - s.first + 3);
    path.moveTo(polyline.elementAt(s.first).x, closeY);
    for (int e = s.first; e <= s.last; ++e) {
        path.lineTo(polyline.elementAt(e));
    }
    path.lineTo(polyline.elementAt(s.last).x, closeY);
    return path;
}

bool stretchWithin(const QPainterPath &polyline, Stretch s, double y, double tolerance)
{
    for (int e = s.first; e <= s.last; ++e) {
        // The negated comparison makes a NaN coordinate count as outside. An empty stretch returns
        // true, so callers test for that separately.
        if (!(std::abs(polyline.elementAt(e).y - y) < tolerance)) {
            return false;
        }
    }
    return true;
}

QPointF bandHandlePos(const Geometry &geo, const BandState &band)
{
    return QPointF(toSingle(geo.xOfFreq(band.freq)), toSingle(geo.yOfDb(band.gainDb)));
}

QPointF cutHandlePos(const Geometry &geo, double cornerHz)
{
    return QPointF(toSingle(geo.xOfFreq(cornerHz)), toSingle(geo.cutHandleY()));
}

float qArrowDistance(double q)
{
    // Falls by 5 px per unit of Q: 84 px at Q 1.2, 30 px at Q 12 and 0 at Q 18, beyond which it
    // turns negative.
    return (15.0f - float(q) / 1.2f) * 6.0f;
}

QRectF leftArrowRect(QPointF handle, float distance)
{
    // The arrow's own width of 32 is taken off as well, so that its inner edge lies at the given
    // distance, mirroring the right arrow.
    return QRectF(handle.x() - distance - 32, handle.y() - 10, 32, 20);
}

QRectF rightArrowRect(QPointF handle, float distance)
{
    return QRectF(handle.x() + distance, handle.y() - 10, 32, 20);
}

QRectF centredSquare(QPointF centre, double side)
{
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

ArrowShape arrowShape(QPoint start, QPoint end)
{
    constexpr int headLength = 20;
    constexpr int headHalf = 10;
    // The integer division gives 6, so the shaft reaches 4 px to either side.
    constexpr int shaftHalf = headHalf - int(20 / 3);
    // Coinciding points give angle 0, an arrow pointing right.
    const double angle = std::atan2(end.y() - start.y(), end.x() - start.x());
    const double c = std::cos(angle);
    const double s = std::sin(angle);

    const QPoint back(int(headLength * c), int(headLength * s));
    // The side offsets are perpendicular to the direction, truncated to whole pixels. From (0, 0)
    // to (100, 0) the base is (80, 0), the head's corners are (80, 10) and (80, -10), and the
    // shaft spans y from -4 to 4.
    const QPoint headSide(int(-headHalf * s), int(headHalf * c));
    const QPoint shaftSide(int(-shaftHalf * s), int(shaftHalf * c));
    const QPoint base = end - back;

    ArrowShape shape;
    shape.head << end << base + headSide << base - headSide;
    shape.shaft << start + shaftSide << base + shaftSide << base - shaftSide << start - shaftSide;
    return shape;
}

} // namespace CurveMath
