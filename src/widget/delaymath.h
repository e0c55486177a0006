#ifndef DELAYMATH_H
#define DELAYMATH_H

// The numbers behind the delay panel: the three display units, the car picture's layout with its
// speakers, and the rule that turns a listener position into channel delays and back. Nothing
// here touches a widget.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>

namespace DelayMath {

constexpr int MaxSamples = 960; // 20 ms at 48 kHz
constexpr int ChannelCount = 8;

enum Unit : int
{
    Ms = 0,
    Cm = 1,
    Inch = 2,
};

// The device's two constants: the display uses the first, typed values the second.
constexpr double DisplayMsPerSample = 0.02085;
constexpr double TypedMsPerSample = 0.02083;
constexpr double CmPerMs = 34.0;
constexpr double InchPerMs = 13.4;

// Display text of a delay: three decimals, truncated; the maximum shows the unit's round top
// ("20.000", "680.000", "268.000"). Negative counts show as 0; an unknown unit gives "".
QString formatDelay(int samples, int unit);
// Samples for a typed value: negative values give 0, values at or above the unit's top give
// MaxSamples; -1 for an unknown unit.
int typedToSamples(double value, int unit);

// 960 for a listener on the speaker, 0 at the scale length or beyond.
int delayFromDistance(double distance, double scaleLength);
// The listener distance a delay stands for: the inverse of delayFromDistance.
double radiusFromDelay(int samples, double scaleLength);

// Where the car picture and the speakers sit in a view of a given size. The picture keeps its
// aspect ratio within the view less a 55 px strip at the bottom for CH7 and CH8.
struct CarLayout
{
    static constexpr int Top = 5;
    static constexpr int IconSize = 30;

    int w = 0;  // scaled picture width
    int h = 0;  // scaled picture height
    int x0 = 0; // picture's left edge
    int viewWidth = 0;

    static CarLayout fit(QSize view, QSize picture);

    // The two columns and rows of speakers are spaced from the picture's size; in a very low
    // view the row step goes negative and the rows overlap, as the formulas give it.
    int columnStep() const { return (w - 70) / 2; }
    int rowStep() const { return (h - 60) / 2; }

    QRect carRect() const { return QRect(x0, Top, w, h); }
    QPoint iconTopLeft(int ch) const;
    QPoint speakerPoint(int ch) const { return iconTopLeft(ch) + QPoint(15, 15); }
    // textRoom is the width the field's longest text needs: a field is pulled left just enough
    // to show it within the view, which a narrow view would otherwise cut.
    QPoint fieldTopLeft(int ch, int textRoom) const;
    QPoint centre() const { return QPoint(viewWidth / 2, h / 2); }
    // The distance that stands for delay 0: from CH1's speaker to the car's bottom-right corner.
    double scaleLength() const;
    // Keeps a point on the car, edges included.
    QPoint clampToCar(QPoint p) const;
};

// The listener position that the delays of CH1, CH2 and CH3 stand for: CH1 and CH2 share a
// row, so their circles fix x; CH1 and CH3 share a column, so theirs fix y. Clamped to the car.
QPoint listenerFromDelays(const CarLayout &layout, const std::array<int, ChannelCount> &delays);

} // namespace DelayMath

#endif // DELAYMATH_H
