#include "curveareas.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace CurveMath;

namespace {

const QColor AreaColour(255, 0, 0, 60);

// Width in device pixels of the strips in which band areas and the total curve are drawn.
constexpr int StripPx = 64;
// How far beyond its strip a segment still has to be drawn: an area's edge softens at most the
// pixel it crosses, the curve's 2 px pen with its joins and caps reaches further.
constexpr double AreaMargin = 2.0;
constexpr double CurveMargin = 4.0;
// An area part that stays this close to the zero line, in device pixels, covers no pixel by a
// single step of the blend and is left out.
constexpr double InvisiblePx = 1.0 / 128;

// Paints on `layer` strip by strip, each time clipped to the strip; `paint(p, s)` draws strip s in
// the widget's coordinates.
template <typename Paint>
void paintInStrips(QImage &layer, const std::vector<int> &strips, Paint paint)
{
    // A view of the layer's pixels without its scale, so the clips fall on whole device pixels at
    // any scale; the painter's own transform brings the widget's coordinates back.
    QImage raw(layer.bits(), layer.width(), layer.height(), layer.bytesPerLine(), layer.format());
    QPainter p(&raw);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = layer.devicePixelRatio();
    const QTransform scale = QTransform::fromScale(dpr, dpr);
    for (int s : strips) {
        p.resetTransform();
        p.setClipRect(QRect(s * StripPx, 0, StripPx, raw.height()));
        p.setTransform(scale);
        paint(p, s);
    }
}

// Opacity units: a pixel covered by areas of opacities a1, a2, ... keeps (1 - a1)(1 - a2)...
// of its grid colour. Each area adds -ln(1 - a) in fixed point, and the remaining share is
// looked up from the sum.
constexpr double DensityUnit = 4096.0;

const std::array<quint32, 256> &densityOfCoverage()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        const double opacity = AreaColour.alpha() / 255.0;
        for (int c = 0; c < 256; ++c) {
            t[size_t(c)] = quint32(std::lround(-std::log(1.0 - opacity * c / 255.0) * DensityUnit));
        }
        return t;
    }();
    return table;
}

// The share of the grid colour left under a density, in 1/65535, for every density that
// MaxBands fully covering areas can reach.
const std::vector<quint16> &shareOfDensity()
{
    static const std::vector<quint16> table = [] {
        std::vector<quint16> t(static_cast<size_t>(densityOfCoverage()[255]) * MaxBands + 1);
        for (size_t d = 0; d < t.size(); ++d) {
            t[d] = quint16(std::lround(std::exp(-double(d) / DensityUnit) * 65535.0));
        }
        return t;
    }();
    return table;
}

} // namespace

void CurveAreas::reset(const QImage &grid, double zeroY)
{
    m_grid = grid;
    m_zeroY = zeroY;
    m_composite = QImage();
    m_excluded = -1;
    for (std::vector<QPainterPath> &pieces : m_pieces) {
        pieces.clear();
    }
    for (Mask &mask : m_masks) {
        mask = Mask();
    }
}

void CurveAreas::invalidate()
{
    m_composite = QImage();
    m_excluded = -1;
}

void CurveAreas::setArea(int i, QPainterPath path)
{
    if (path == m_paths[size_t(i)]) {
        // The same area at another scale falls into other strips.
        if (int(m_pieces[size_t(i)].size()) != stripCount()) {
            split(i);
            m_masks[size_t(i)].stale = true;
        }
        return;
    }
    m_paths[size_t(i)] = std::move(path);
    split(i);
    m_masks[size_t(i)].stale = true;
}

int CurveAreas::stripCount() const
{
    return (m_grid.width() + StripPx - 1) / StripPx;
}

double CurveAreas::stripWidth() const
{
    return StripPx / m_grid.devicePixelRatio();
}

void CurveAreas::drawLive(QImage &layer, int live, const QPainterPath &curve, QRectF clip) const
{
    const int n = stripCount();
    const std::vector<Stretch> stretches = stripStretches(curve, stripWidth(), n, CurveMargin);
    std::vector<int> all(static_cast<size_t>(n));
    for (int s = 0; s < n; ++s) {
        all[size_t(s)] = s;
    }
    const QPen pen(Qt::green, 2);
    paintInStrips(layer, all, [&](QPainter &p, int s) {
        if (live >= 0 && size_t(s) < m_pieces[size_t(live)].size()) {
            const QPainterPath &area = m_pieces[size_t(live)][size_t(s)];
            if (!area.isEmpty()) {
                p.fillPath(area, AreaColour);
            }
        }
        const Stretch st = stretches[size_t(s)];
        if (st.empty()) {
            return;
        }
        p.setClipRect(clip, Qt::IntersectClip);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(stretchPath(curve, st));
    });
}

void CurveAreas::split(int i)
{
    const QPainterPath &path = m_paths[size_t(i)];
    const int n = stripCount();
    std::vector<QPainterPath> &pieces = m_pieces[size_t(i)];
    pieces.assign(size_t(n), QPainterPath());
    if (path.isEmpty()) {
        return;
    }
    const double zeroY = toSingle(m_zeroY);
    const double tolerance = InvisiblePx / m_grid.devicePixelRatio();
    const std::vector<Stretch> stretches = stripStretches(path, stripWidth(), n, AreaMargin);
    for (int s = 0; s < n; ++s) {
        const Stretch st = stretches[size_t(s)];
        if (!st.empty() && !stretchWithin(path, st, zeroY, tolerance)) {
            pieces[size_t(s)] = stretchArea(path, st, zeroY);
        }
    }
}

void CurveAreas::buildMask(int i)
{
    Mask &mask = m_masks[size_t(i)];
    mask.stale = false;
    mask.coverage = QImage();
    QRectF box;
    for (const QPainterPath &piece : m_pieces[size_t(i)]) {
        if (!piece.isEmpty()) {
            box = box.isNull() ? piece.boundingRect() : box.united(piece.boundingRect());
        }
    }
    if (box.isNull()) {
        return;
    }
    const qreal dpr = m_grid.devicePixelRatio();
    const QRect device = QRectF(box.topLeft() * dpr, box.bottomRight() * dpr)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1)
                             .intersected(m_grid.rect());
    if (device.isEmpty()) {
        return;
    }
    mask.origin = device.topLeft();
    mask.coverage = QImage(device.size(), QImage::Format_Alpha8);
    mask.coverage.fill(0);
    QPainter p(&mask.coverage);
    p.setRenderHint(QPainter::Antialiasing);
    const QTransform toMask(dpr, 0, 0, dpr, -device.x(), -device.y());
    const std::vector<QPainterPath> &pieces = m_pieces[size_t(i)];
    for (size_t s = 0; s < pieces.size(); ++s) {
        if (pieces[s].isEmpty()) {
            continue;
        }
        p.resetTransform();
        p.setClipRect(QRect(int(s) * StripPx - device.x(), 0, StripPx, device.height()));
        p.setTransform(toMask);
        p.fillPath(pieces[s], Qt::black);
    }
}

void CurveAreas::countMask(int i, int sign, QRegion &changed)
{
    Mask &mask = m_masks[size_t(i)];
    mask.counted = sign > 0;
    if (mask.coverage.isNull()) {
        return;
    }
    const std::array<quint32, 256> &density = densityOfCoverage();
    const int w = m_grid.width();
    for (int y = 0; y < mask.coverage.height(); ++y) {
        const uchar *c = mask.coverage.constScanLine(y);
        quint32 *d = m_density.data() + size_t(mask.origin.y() + y) * size_t(w) + mask.origin.x();
        for (int x = 0; x < mask.coverage.width(); ++x) {
            if (sign > 0) {
                d[x] += density[c[x]];
            } else {
                d[x] -= density[c[x]];
            }
        }
    }
    changed += QRect(mask.origin, mask.coverage.size());
}

// Lays the area colour over the grid in `rect` (device pixels) as the densities say.
void CurveAreas::tint(QRect rect)
{
    const std::vector<quint16> &share = shareOfDensity();
    const quint32 top = quint32(share.size() - 1);
    const quint32 red = quint32(AreaColour.red());
    const quint32 green = quint32(AreaColour.green());
    const quint32 blue = quint32(AreaColour.blue());
    const int w = m_grid.width();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const QRgb *g = reinterpret_cast<const QRgb *>(m_grid.constScanLine(y));
        QRgb *o = reinterpret_cast<QRgb *>(m_composite.scanLine(y));
        const quint32 *d = m_density.data() + size_t(y) * size_t(w);
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (d[x] == 0) {
                o[x] = g[x];
                continue;
            }
            const quint32 keep = share[std::min(d[x], top)];
            const quint32 give = 65535 - keep;
            auto mix = [&](quint32 grid, quint32 area) {
                return (grid * keep + area * give + 32767) / 65535;
            };
            o[x] = qRgba(int(mix(quint32(qRed(g[x])), red)), int(mix(quint32(qGreen(g[x])), green)),
                         int(mix(quint32(qBlue(g[x])), blue)), qAlpha(g[x]));
        }
    }
}

// Each area enters as its coverage mask, so a change of the band left out, or of one band's
// area, takes or adds that band's mask alone and tints again only where the masks lie.
QRegion CurveAreas::update(int count, int live)
{
    QRegion changed;
    if (m_composite.isNull()) {
        m_composite = m_grid;
        m_density.assign(size_t(m_grid.width()) * size_t(m_grid.height()), 0);
        for (Mask &mask : m_masks) {
            mask.counted = false;
        }
        changed = m_grid.rect();
    }
    for (int i = 0; i < MaxBands; ++i) {
        const Mask &mask = m_masks[size_t(i)];
        const bool wanted = i < count && i != live;
        if (mask.counted && (!wanted || mask.stale)) {
            countMask(i, -1, changed);
        }
        if (wanted && !mask.counted) {
            if (mask.stale) {
                buildMask(i);
            }
            countMask(i, +1, changed);
        }
    }
    m_excluded = live;
    for (const QRect &rect : changed) {
        tint(rect);
    }
    return changed;
}
