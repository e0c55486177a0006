#ifndef CURVEAREAS_H
#define CURVEAREAS_H

#include "curvemath.h"

#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QRectF>
#include <QRegion>

#include <array>
#include <vector>

// The band areas of the response curve laid over its grid, kept as pixels so that a drag redraws
// one area instead of all of them. Every area but one ("the live band") is blended into a cached
// composite; the live one is filled anew over it at each refresh, together with the total curve.
// Replacing one area, or changing which band is live, changes the composite only where those
// areas lie.
//
// All of it works on the layers' own pixels: the grid handed to reset() decides the size and the
// scale, and the paths are in the widget's coordinates.
class CurveAreas
{
public:
    // A new grid (a new size or scale): every area is cut again and the composite starts afresh.
    // The area paths themselves stay; zeroY is the 0 dB line that closes them.
    void reset(const QImage &grid, double zeroY);
    // Forgets the composite, for example when the band count changes.
    void invalidate();

    // Band i's area; an empty path leaves the band out of the picture.
    void setArea(int i, QPainterPath path);
    const QPainterPath &area(int i) const { return m_paths[size_t(i)]; }
    // Whether the areas were cut into the present grid's strips; after reset() they are not until
    // every area has been set again.
    bool cutForGrid() const { return int(m_pieces[0].size()) == stripCount(); }

    // Brings the composite to the grid plus the areas of bands 0..count-1 except `live` (-1: all of
    // them), and returns the device-pixel rectangles that changed.
    QRegion update(int count, int live);
    const QImage &composite() const { return m_composite; }
    // The band the composite leaves out (-1: none).
    int excluded() const { return m_excluded; }

    // Fills band `live`'s area (-1: none) and draws `curve` over it, clipped to `clip`.
    void drawLive(QImage &layer, int live, const QPainterPath &curve, QRectF clip) const;

private:
    int stripCount() const;
    double stripWidth() const;
    void split(int i);
    void buildMask(int i);
    void countMask(int i, int sign, QRegion &changed);
    void tint(QRect rect);

    QImage m_grid;
    double m_zeroY = 0.0;
    std::array<QPainterPath, CurveMath::MaxBands> m_paths;
    // Each band's area cut into the layers' vertical strips; a strip where the area does not show
    // holds an empty path.
    std::array<std::vector<QPainterPath>, CurveMath::MaxBands> m_pieces;
    // What band i's area covers of each device pixel, in its bounding box at `origin`.
    struct Mask
    {
        QImage coverage;
        QPoint origin;
        bool stale = true;
        bool counted = false; // included in m_density
    };
    std::array<Mask, CurveMath::MaxBands> m_masks;
    // Per device pixel, the sum over the counted masks of the opacity each lends to the pixel, in
    // units where sums stay exact whatever the order: taking a band out is one subtraction.
    std::vector<quint32> m_density;
    // Grid plus every band area except band m_excluded (-1: all of them); null when stale.
    QImage m_composite;
    int m_excluded = -1;
};

#endif // CURVEAREAS_H
