/*
 * Turns delays held as sample counts into display text, reads typed values back into counts, and
 * relates both to points on a car picture. Speaker positions, field positions and the scale length
 * all derive from the rectangle that CarLayout::fit computes. That length converts a distance into
 * a delay and a delay into a circle's radius, and listenerFromDelays intersects such circles to
 * recover a point. It is plain arithmetic with no state kept between calls.
 */
#include "delaymath.h"

#include <QtGlobal>

#include <cmath>

namespace DelayMath {

namespace {

struct UnitScale
{
    double top;       // largest value the unit shows
    const char *text; // how it shows
};

// Indexed by the Unit value, so the rows must stay in the order Ms, Cm, Inch, and knownUnit has to
// pass before a lookup.
constexpr UnitScale Scales[] = {
    {20.0, "20.000"},
    {680.0, "680.000"},
    {268.0, "268.000"},
};

bool knownUnit(int unit)
{
    return unit >= Ms && unit <= Inch;
}

} // namespace

QString formatDelay(int samples, int unit)
{
    if (!knownUnit(unit))
        return QString();
    const int n = qMax(samples, 0);
    // The device computes in single precision; the float keeps "10.008" from turning into
    // "10.007" on the way through the five-decimal text.
    float value = 0.0f;
    switch (unit) {
    case Ms:
        value = float(n * DisplayMsPerSample);
        break;
    case Cm:
        value = float(double(n * 34) * DisplayMsPerSample);
        break;
    default:
        value = float(n * InchPerMs * DisplayMsPerSample);
        break;
    }
    // Five decimals rounded, then the last two cut: three decimals, truncated.
    QString text = QString::number(double(value), 'f', 5);
    text.chop(2);
    // 960 samples come out as 20.016 ms and take the round top instead; 959 give 19.995 and stay
    // as they are.
    if (text.toDouble() > Scales[unit].top)
        return QString::fromLatin1(Scales[unit].text);
    return text;
}

int typedToSamples(double value, int unit)
{
    if (!knownUnit(unit))
        return -1;
    if (value >= Scales[unit].top)
        return MaxSamples;
    // Written as a negation so that NaN, which fails every comparison, also ends as 0 and never
    // reaches the int cast.
    if (!(value > 0.0))
        return 0;
    // For 340 cm this is 340 / 0.02083 / 34, about 480.08, cut to 480 samples.
    double samples = value / TypedMsPerSample;
    if (unit == Cm)
        samples /= CmPerMs;
    else if (unit == Inch)
        samples /= InchPerMs;
    return qMin(int(std::trunc(samples)), MaxSamples);
}

int delayFromDistance(double distance, double scaleLength)
{
    if (!(scaleLength > 0.0))
        return 0;
    const double d = qMin(distance, scaleLength);
    // Truncating the part taken away rounds the delay itself up: a ratio of 0.3333 gives 319.97,
    // cut to 319, so 641 samples.
    return MaxSamples - int(std::trunc(d / scaleLength * MaxSamples));
}

double radiusFromDelay(int samples, double scaleLength)
{
    return double(MaxSamples - samples) / MaxSamples * scaleLength;
}

CarLayout CarLayout::fit(QSize view, QSize picture)
{
    CarLayout out;
    out.viewWidth = view.width();
    // A view 55 px high or less leaves no room; w and h then stay 0 and x0 falls on the view's
    // middle.
    const QSize room(view.width(), view.height() - 55);
    if (!room.isEmpty() && !picture.isEmpty()) {
        // The same size QPixmap::scaled gives for Qt::KeepAspectRatio.
        const QSize scaled = picture.scaled(room, Qt::KeepAspectRatio);
        out.w = scaled.width();
        out.h = scaled.height();
    }
    out.x0 = (view.width() - out.w) / 2;
    return out;
}

QPoint CarLayout::iconTopLeft(int ch) const
{
    // Two 30 px icons set 40 px apart span 70 px, so this step centres the CH7 and CH8 pair under
    // the car.
    const int sx = columnStep();
    switch (ch) {
    case 6:
        return QPoint(x0 + sx, h + 5);
    case 7:
        return QPoint(x0 + sx + 40, h + 5);
    default: {
        // With x0 100, w 600 and h 300, index 2 lands at (70, 135) and index 3 at (700, 135).
        const int row = qBound(0, ch / 2, 2) * rowStep();
        const int x = ch % 2 == 0 ? x0 - IconSize : x0 + w;
        return QPoint(x, Top + 10 + row);
    }
    }
}

QPoint CarLayout::fieldTopLeft(int ch, int textRoom) const
{
    const int sx = columnStep();
    QPoint p;
    switch (ch) {
    case 6:
        p = QPoint(x0 + sx - 30, h + 30);
        break;
    case 7:
        p = QPoint(x0 + sx + 70, h + 30);
        break;
    default: {
        const int row = qBound(0, ch / 2, 2) * rowStep();
        const int x = ch % 2 == 0 ? (x0 < 70 ? 0 : x0 - 70) : x0 + w + 15;
        p = QPoint(x, Top + 40 + row);
        break;
    }
    }
    // The fields sit below their icons, so pulling one left never covers an icon.
    p.setX(qMax(0, qMin(p.x(), viewWidth - textRoom)));
    return p;
}

double CarLayout::scaleLength() const
{
    // The sides are w + 15 and h - 25, so even an empty layout gives a length above zero to divide
    // by.
    const QPoint from = speakerPoint(0);
    return std::hypot(double(x0 + w - from.x()), double(Top + h - from.y()));
}

QPoint CarLayout::clampToCar(QPoint p) const
{
    return QPoint(qBound(x0, p.x(), x0 + w), qBound(int(Top), p.y(), Top + h));
}

QPoint listenerFromDelays(const CarLayout &layout, const std::array<int, ChannelCount> &delays)
{
    // The scale in single precision, as the device's own placement computes it.
    const double length = double(float(layout.scaleLength()));
    const double r0 = radiusFromDelay(delays[0], length);
    const double r1 = radiusFromDelay(delays[1], length);
    const double r2 = radiusFromDelay(delays[2], length);
    const QPoint p0 = layout.speakerPoint(0);
    const QPoint p1 = layout.speakerPoint(1);
    const QPoint p2 = layout.speakerPoint(2);
    const double x0 = p0.x(), y0 = p0.y(), x1 = p1.x(), y2 = p2.y();

    // Where two circles on one row (or column) meet: subtract their equations.
    int x = layout.x0;
    // The divisor is first minus second, which negates the result, and fabs drops the sign. Equal
    // radii with speakers at x 85 and 715 give -400, hence 400, half way between them.
    if (x0 != x1)
        x = int(std::fabs(std::trunc((x1 * x1 + r0 * r0 - r1 * r1 - x0 * x0) / (2 * x0 - 2 * x1))));
    // At a picture height of 60 the row step is 0 and both speakers share one y; the division is
    // then left out and y stays at the top edge.
    int y = CarLayout::Top;
    if (y0 != y2)
        y = int(std::fabs(std::trunc((y2 * y2 + r0 * r0 - r2 * r2 - y0 * y0) / (2 * y0 - 2 * y2))));
    return layout.clampToCar(QPoint(x, y));
}

} // namespace DelayMath
