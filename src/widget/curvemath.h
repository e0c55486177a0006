#ifndef CURVEMATH_H
#define CURVEMATH_H

// The numbers behind the drawn equaliser response: plot geometry, the axis mappings, the
// evaluation frequencies, the analog prototype responses of bands and cut sections, and the paths
// and handle positions built from them. Nothing here touches a widget, so all of it can be tested
// and measured on its own. The amplifier filters on its own; these formulas only serve the display.

#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QPolygon>
#include <QRect>

#include <array>
#include <vector>

namespace CurveMath {

constexpr int X0 = 30; // left edge of the plot
constexpr int Y0 = 10; // top edge of the plot
constexpr double Ln10 = 2.302585092994046;
constexpr double Ln20 = 2.995732273553991;
// The pixel-to-frequency mapping uses this literal base rather than e; the right edge therefore
// maps to about 19999.9 Hz, which the drag rules replace by exactly 20000.
constexpr double PixelBase = 2.71828;

constexpr double TopDb = 12.0;
constexpr double RangeDb = 36.0; // +12 dB at the top to -24 dB at the bottom

constexpr int MaxBands = 31;
constexpr int FirstPoint = 8;   // 24 points per octave from just below 20 Hz ...
constexpr int LastPoint = 252;  // ... to the last point limited to 20 kHz
constexpr int PointSlots = 253; // indexed by the point number itself
constexpr int LowCutKey = 100;  // handle key of the low cut (the channel's high-pass)
constexpr int HighCutKey = 200; // handle key of the high cut (the channel's low-pass)
constexpr int ShelfOn = 127;    // a shelf flag applies at this value
constexpr int SectionSlots = 4;

struct Geometry
{
    int plotW = 0;
    int plotH = 0;
    double pxPerDb = 0.0;
    double pxPerLn = 0.0;
    double y0dB = 0.0; // y of the 0 dB line

    static Geometry forSize(int w, int h);

    double xOfFreq(double hz) const;
    double yOfDb(double db) const;
    double freqOfX(double x) const;
    double dbOfY(double y) const;
    double cutHandleY() const; // the -12 dB line
    QRectF plotRect() const { return QRectF(X0, Y0, plotW, plotH); }
};

// v rounded to single precision, the precision at which paths and handle positions are kept.
double toSingle(double v);

// Frequency in Hz of evaluation point a (8..252), limited to 20000.
double evalFreq(int a);

// Linear factor of a band gain: A = 10^(dB / 40).
double bandFactor(double gainDb);

// Magnitudes in dB of the analog prototypes at frequency f.
double peakingDb(double f, double f0, double gainDb, double q);
double lowShelfDb(double f, double f0, double gainDb, double q);
double highShelfDb(double f, double f0, double gainDb, double q);
double lowCutSectionDb(double f, double fc, double q);  // second-order high-pass section
double highCutSectionDb(double f, double fc, double q); // second-order low-pass section

using SectionQs = std::array<double, SectionSlots>;

// Section Q values of a cut filter of the given type (1 ButterWorth, 2 Bessel, 3 Linkwitz) and
// slope code (0 off, 1..4). Returns false, leaving `out` untouched, for codes outside the table;
// slope 0 empties all slots whatever the type.
bool sectionQs(int type, int slope, SectionQs &out);

struct BandState
{
    double freq = 0.0; // Hz
    double gainDb = 0.0;
    double q = 0.0;
    int passed = 0; // nonzero: left out of the response
};

struct CutState
{
    double freq = 0.0; // corner in Hz
    int type = 0;
    int slope = 0;
    SectionQs q{}; // 0 = section absent
};

struct CurveState
{
    std::array<BandState, MaxBands> bands{};
    int count = 0;
    CutState lowCut;
    CutState highCut;
    int lowShelf = 0;  // band 0 is a low shelf when ShelfOn
    int highShelf = 0; // band 4 is a high shelf when ShelfOn
};

// Contribution in dB of band i at frequency f (peaking or shelf; passed bands are not checked).
double bandDb(const CurveState &state, int i, double f);

struct CurvePoints
{
    double bandDb[MaxBands][PointSlots];
    double bandX[MaxBands][PointSlots];
    double bandY[MaxBands][PointSlots];
    double totalX[PointSlots];
    double totalY[PointSlots];
};

// Evaluates every active band and the total at points 8..252. Passed bands keep whatever their
// per-point arrays held. Nothing is clamped.
void computePoints(const Geometry &geo, const CurveState &state, CurvePoints &points);

// The same result when only the listed bands (and the cut filters) changed since the last
// evaluation: the other bands' values are taken as they are.
void updatePoints(const Geometry &geo, const CurveState &state, CurvePoints &points,
                  const QList<int> &bands);

// Area between a band's response and the 0 dB line; empty for a passed band.
QPainterPath bandAreaPath(const Geometry &geo, const CurvePoints &points, int band, bool passed);

// Polyline of the total response (the repeated 20 kHz points dropped).
QPainterPath curvePath(const CurvePoints &points);

// Long antialiased outlines are drawn in vertical strips: the rasteriser's cost grows faster than
// an outline's length, while a strip needs only the few segments that reach it. A stretch is the
// run of polyline elements first..last (first > last: none) that can show in one strip.
struct Stretch
{
    int first = 0;
    int last = -1;
    bool empty() const { return first > last; }
};

// For each of `strips` strips of `width` starting at x = 0: the elements of every segment that
// comes within `margin` of the strip, with all the elements between them. `polyline` is one
// moveTo followed by lineTos. Drawn clipped to its strip, the part gives the same pixels as the
// whole, as long as `margin` exceeds how far the drawing reaches beyond the segments.
std::vector<Stretch> stripStretches(const QPainterPath &polyline, double width, int strips,
                                    double margin);

// The elements of `s` as an open polyline; stretchArea also drops it to the line y = closeY at
// both ends, so that the part of an area closes along that line, outside its strip.
QPainterPath stretchPath(const QPainterPath &polyline, Stretch s);
QPainterPath stretchArea(const QPainterPath &polyline, Stretch s, double closeY);

// Whether every element of `s` lies less than `tolerance` from the line y.
bool stretchWithin(const QPainterPath &polyline, Stretch s, double y, double tolerance);

QPointF bandHandlePos(const Geometry &geo, const BandState &band);
QPointF cutHandlePos(const Geometry &geo, double cornerHz);

// Distance of the Q arrows from a selected band handle; higher Q brings them closer.
float qArrowDistance(double q);
QRectF leftArrowRect(QPointF handle, float distance);
QRectF rightArrowRect(QPointF handle, float distance);

// Square of the given side centred on a point (selection marks, hit and click tolerances).
QRectF centredSquare(QPointF centre, double side);

struct ArrowShape
{
    QPolygon head;  // triangle with its tip at the end point
    QPolygon shaft; // bar from the start point to the head's base
};
ArrowShape arrowShape(QPoint start, QPoint end);

} // namespace CurveMath

#endif // CURVEMATH_H
