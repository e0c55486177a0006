#include "ctouchviewpeq.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace CurveMath;

namespace {

// The curve's own diagnostics; silent unless enabled with
// QT_LOGGING_RULES="veltra.curve.debug=true".
Q_LOGGING_CATEGORY(lcCurve, "veltra.curve", QtInfoMsg)

constexpr double MinQ = 0.3;
constexpr double MaxQ = 15.0;
constexpr double HandleSize = 18.0;
constexpr double SelectionSize = 23.0;
const QColor InfoColour(197, 115, 33);
const QColor GridLineColour(255, 255, 255, 100);
const QColor BackgroundColour(25, 25, 25);

// Makes `dst` a copy of `src`, in the buffer `dst` already has when it is the same size and held
// by nothing else. A layer is refreshed at every drag step, and a fresh buffer of that size costs
// more in page faults on its first writes than the copy itself.
void copyLayer(QImage &dst, const QImage &src)
{
    if (dst.isDetached() && dst.size() == src.size() && dst.format() == src.format() &&
        dst.bytesPerLine() == src.bytesPerLine()) {
        std::memcpy(dst.bits(), src.constBits(), size_t(src.sizeInBytes()));
        dst.setDevicePixelRatio(src.devicePixelRatio());
    } else {
        dst = src.copy();
    }
}

// The pointer in whole pixels, halves rounded up.
QPoint wholePixels(const QMouseEvent *event)
{
    const QPointF p = event->position();
    return QPoint(int(std::floor(p.x() + 0.5)), int(std::floor(p.y() + 0.5)));
}

// Asked for by name; where the system lacks it, the platform's substitute is good enough.
QFont norasi(QFont::Weight weight)
{
    QFont font(QStringLiteral("Norasi"));
    font.setWeight(weight);
    return font;
}

QFont norasiPoints(int points, QFont::Weight weight)
{
    QFont font = norasi(weight);
    font.setPointSize(points);
    return font;
}

QFont norasiPixels(int pixels, QFont::Weight weight)
{
    QFont font = norasi(weight);
    font.setPixelSize(std::max(1, pixels));
    return font;
}

// A zero Q byte (a damaged device record can carry one) or an index far below 20 Hz would turn
// the whole curve into NaNs. Only the drawing is lifted to the nearest usable value; the channel
// copy keeps the bytes it was given.
double displayHz(int index)
{
    return std::max(1, AllData::IndexToFreq(index));
}

double displayQ(int byte)
{
    return std::max(byte, 1) / 10.0;
}

} // namespace

CTouchViewPEQ::CTouchViewPEQ(QWidget *parent)
    : QWidget(parent), m_points(std::make_unique<CurvePoints>()),
      m_gridFont(norasiPoints(8, QFont::DemiBold)), m_handleFont(norasiPoints(10, QFont::DemiBold)),
      m_infoFont(norasiPixels(20, QFont::Bold))
{
    m_ch.EqCount = -1;
}

CTouchViewPEQ::~CTouchViewPEQ() = default;

void CTouchViewPEQ::deriveBand(int i)
{
    BandState &b = m_state.bands[size_t(i)];
    b.freq = displayHz(m_ch.Freq[i]);
    b.gainDb = (m_ch.Gain[i] - 120) / 10.0;
    b.q = displayQ(m_ch.QValue[i]);
    b.passed = m_ch.Staus[i];
}

void CTouchViewPEQ::applySections()
{
    for (CutState *cut : {&m_state.lowCut, &m_state.highCut}) {
        sectionQs(cut->type, cut->slope, cut->q);
    }
}

void CTouchViewPEQ::setParam(const ChannelRecord &rec, int n)
{
    m_ch = rec;
    m_count = std::clamp(n, 0, MaxBands);
    m_state.count = m_count;
    m_state.lowCut.freq = displayHz(m_ch.LCutFreq);
    m_state.highCut.freq = displayHz(m_ch.HCutFreq);
    m_state.lowCut.type = m_ch.LCutType;
    m_state.lowCut.slope = m_ch.LCutSlope;
    m_state.highCut.type = m_ch.HCutType;
    m_state.highCut.slope = m_ch.HCutSlope;
    for (int i = 0; i < m_count; ++i) {
        deriveBand(i);
    }
    m_state.lowShelf = 0;
    m_state.highShelf = 0;

    m_handles.clear();
    m_hits.clear();
    m_changed.clear();
    m_selected = -1;
    m_pointsStale = true;
    // The band count may differ from the last channel's, and the composite holds the old ones.
    m_areas.invalidate();
    applySections();
    fullRefresh();
    update();
    qCDebug(lcCurve, "setParam");
}

void CTouchViewPEQ::setBandParam(int i, int F, int Q, int G)
{
    m_changed.clear();
    if (i >= 0 && i < MaxBands) {
        if (m_ch.Gain[i] == G && m_ch.QValue[i] == Q && m_ch.Freq[i] == F) {
            return;
        }
        m_ch.Gain[i] = quint8(G);
        m_ch.QValue[i] = quint8(Q);
        m_ch.Freq[i] = F;
        deriveBand(i);
        m_hits.clear();
        m_changed = {i};
        selectForEditor(i);
    } else if (i == LowCutKey || i == HighCutKey) {
        qint32 &stored = i == LowCutKey ? m_ch.LCutFreq : m_ch.HCutFreq;
        if (stored == F) {
            return;
        }
        stored = F;
        (i == LowCutKey ? m_state.lowCut : m_state.highCut).freq = displayHz(F);
        m_hits.clear();
        selectForEditor(i);
    }
    fullRefresh();
    repaint();
}

void CTouchViewPEQ::setCutFilter(int which, int type, int slope)
{
    if (which == 0) {
        m_ch.LCutSlope = quint8(slope);
        m_ch.LCutType = quint8(type);
        m_state.lowCut.slope = slope;
        m_state.lowCut.type = type;
    } else if (which == 1) {
        m_ch.HCutSlope = quint8(slope);
        m_ch.HCutType = quint8(type);
        m_state.highCut.slope = slope;
        m_state.highCut.type = type;
    }
    applySections();
    fullRefresh();
    repaint();
}

void CTouchViewPEQ::setBandStaus(int i, int state)
{
    if (i < 0 || i >= MaxBands) {
        return;
    }
    m_ch.Staus[i] = quint8(state);
    m_state.bands[size_t(i)].passed = m_ch.Staus[i];
    m_changed = {i};
    fullRefresh();
    update();
}

void CTouchViewPEQ::selectBand(int i)
{
    if (i < 0 || i >= MaxBands) {
        return;
    }
    m_hits.clear();
    m_changed.append(i);
    selectForEditor(i);
    fullRefresh();
    repaint();
}

void CTouchViewPEQ::setEqByPass(int flag)
{
    m_ch.ByPass = quint8(flag & 0xFF);
    if (m_layersPending || m_grid.isNull()) {
        return; // the first paint draws the layers, the words included
    }
    // Before the first full refresh there is no composite yet; the grid stands in for it.
    m_shown = m_saved.size() == m_grid.size() ? m_saved : m_grid;
    if (m_ch.ByPass != 0) {
        drawBypassWords(m_shown);
    }
    repaint();
}

void CTouchViewPEQ::refresh()
{
    fullRefresh();
    update();
}

void CTouchViewPEQ::setShelf(int index, int value)
{
    int &flag = index == 0 ? m_state.lowShelf : m_state.highShelf;
    if (flag == value) {
        return;
    }
    flag = value;
    const int band = index == 0 ? 0 : 4;
    m_handles.remove(band);
    // The shelf band's area must follow, whatever the last edit was.
    m_changed.clear();
    m_pointsStale = true;
    fullRefresh();
    update();
}

void CTouchViewPEQ::setCutFreq(int which, int hz)
{
    (which == 0 ? m_state.lowCut : m_state.highCut).freq = std::clamp(hz, 20, 20000);
}

int CTouchViewPEQ::cutFreqFromPosition(int which, int position)
{
    int hz = 20;
    if (position >= 1000) {
        hz = 20000;
    } else if (position > 0) {
        const double ln = m_geo.plotW / 1000.0 * position / m_geo.pxPerLn + Ln20;
        const double f = std::pow(PixelBase, ln);
        hz = std::isfinite(f) ? int(std::clamp(f, 20.0, 20000.0)) : 20;
    }
    setCutFreq(which, hz);
    return hz;
}

void CTouchViewPEQ::setBands(const ChannelRecord &rec, const QList<int> &bands)
{
    // Only a new gain, Q or frequency redraws, as with one band; a new state alone is just stored.
    int lastMoved = -1;
    QList<int> areas;
    for (int i : bands) {
        if (i < 0 || i >= MaxBands) {
            continue;
        }
        const bool moved = m_ch.Gain[i] != rec.Gain[i] || m_ch.QValue[i] != rec.QValue[i] ||
                           m_ch.Freq[i] != rec.Freq[i];
        if (!moved && m_ch.Staus[i] == rec.Staus[i]) {
            continue;
        }
        m_ch.Gain[i] = rec.Gain[i];
        m_ch.QValue[i] = rec.QValue[i];
        m_ch.Freq[i] = rec.Freq[i];
        m_ch.Staus[i] = rec.Staus[i];
        deriveBand(i);
        areas.append(i);
        if (moved) {
            m_handles.remove(i);
            lastMoved = i;
        }
    }
    if (lastMoved == -1) {
        return;
    }
    // Every band that changed needs its area again, not only the last one.
    m_changed = areas;
    m_hits.clear();
    selectForEditor(lastMoved);
    fullRefresh();
    repaint();
}

void CTouchViewPEQ::setTouchEnabled(bool enabled)
{
    m_enabled = enabled ? 1 : 0;
}

QColor CTouchViewPEQ::bandColor(int band, int alpha)
{
    // 31 hues spread around the colour wheel, stepping by a prime so neighbours differ strongly.
    const int i = ((band % MaxBands) + MaxBands) % MaxBands;
    return QColor::fromHsv((i * 137) % 360, 200, 255, std::clamp(alpha, 0, 255));
}

void CTouchViewPEQ::drawGridAndCurve()
{
    ensureLayers();
    if (m_grid.isNull()) {
        return;
    }
    m_shown = m_grid;
    m_areas.drawLive(m_shown, -1, m_curvePath, curveClip());
    update();
}

void CTouchViewPEQ::selectForEditor(int key)
{
    m_selected = key;
    m_handles.remove(key);
    // The same mark as a press on the handle gives, so that a press on the handle or its arrows
    // acts as it does after a selection with the mouse; placing the handle centres the mark on it.
    m_selRect = centredSquare(QPointF(0, 0), SelectionSize);
}

void CTouchViewPEQ::fullRefresh()
{
    // Layers left for later are drawn whole when they are needed, this refresh included.
    if (m_layersPending) {
        return;
    }
    // Before the first resize there is nothing to draw on, and before the first channel there is
    // nothing to draw (the cut corners would sit at 0 Hz, off any logarithmic axis).
    if (m_grid.isNull() || !loaded()) {
        return;
    }
    // A drag moves one band: the others' values stand, only the total is added up again.
    if (m_pointsStale || m_changed.isEmpty()) {
        computePoints(m_geo, m_state, *m_points);
        m_pointsStale = false;
    } else {
        updatePoints(m_geo, m_state, *m_points, m_changed);
    }
    placeHandles();

    m_curvePath = curvePath(*m_points);
    // New layers (a new size or scale) have other strips: every area is cut again.
    const bool newStrips = m_count > 0 && !m_areas.cutForGrid();
    if (m_changed.isEmpty() || newStrips) {
        for (int i = 0; i < m_count; ++i) {
            rebuildBandArea(i);
        }
    } else {
        for (int i : std::as_const(m_changed)) {
            rebuildBandArea(i);
        }
    }

    // The band areas come from a cached composite of the grid and every area but one, which alone
    // is filled again at each refresh; a drag therefore fills one area, not all of them. The band
    // left out is the selected one, the only band a drag can move; selecting another band changes
    // the composite only where the two bands lie. Without a band selection the last one stays
    // left out.
    int live = m_areas.excluded();
    if (isBand(m_selected)) {
        live = m_selected;
    } else if (!isBand(live)) {
        live = -1;
    }
    m_areas.update(m_count, live);
    copyLayer(m_shown, m_areas.composite());
    m_areas.drawLive(m_shown, live, m_curvePath, curveClip());
    drawHandles(m_shown);
    copyLayer(m_saved, m_shown);
    if (m_ch.ByPass != 0) {
        drawBypassWords(m_shown);
    }
    drawInfoLine(m_shown);
}

void CTouchViewPEQ::rebuildBandArea(int i)
{
    if (i < 0 || i >= MaxBands) {
        return;
    }
    m_areas.setArea(i, bandAreaPath(m_geo, *m_points, i, m_state.bands[size_t(i)].passed != 0));
}

void CTouchViewPEQ::placeHandles()
{
    auto place = [this](int key, QPointF pos) {
        if (m_handles.contains(key)) {
            return;
        }
        m_handles.insert(key, pos);
        if (key == m_selected && hasSelectionRect()) {
            m_selRect.moveCenter(pos);
        }
    };
    for (int i = 0; i < m_count; ++i) {
        place(i, bandHandlePos(m_geo, m_state.bands[size_t(i)]));
    }
    place(LowCutKey, cutHandlePos(m_geo, m_state.lowCut.freq));
    place(HighCutKey, cutHandlePos(m_geo, m_state.highCut.freq));
}

void CTouchViewPEQ::drawHandles(QImage &layer)
{
    // The handles that are not selected stand still while one is dragged: they are drawn once
    // into a layer of their own, which each refresh lays over the picture where they are.
    std::vector<std::pair<int, QPointF>> others;
    others.reserve(size_t(m_handles.size()));
    for (auto it = m_handles.cbegin(); it != m_handles.cend(); ++it) {
        if (it.key() != m_selected) {
            others.emplace_back(it.key(), it.value());
        }
    }
    const qreal dpr = layer.devicePixelRatio();
    auto square = [](QPointF pos) { return centredSquare(pos, HandleSize + 8); };
    if (m_handleLayer.size() != layer.size() || m_handleLayer.devicePixelRatio() != dpr) {
        m_handleLayer = QImage(layer.size(), QImage::Format_ARGB32_Premultiplied);
        m_handleLayer.setDevicePixelRatio(dpr);
        m_handleLayer.fill(Qt::transparent);
        m_handleKeys.clear();
    }
    if (others != m_handleKeys) {
        // Where a handle came, went or moved, that square of the layer is drawn again, with
        // every handle that reaches into it, in the same order as a drawing of all of them.
        QList<QRectF> changed;
        size_t a = 0;
        size_t b = 0;
        while (a < m_handleKeys.size() || b < others.size()) {
            const bool takeOld = b == others.size() || (a < m_handleKeys.size() &&
                                                        m_handleKeys[a].first < others[b].first);
            const bool takeNew = a == m_handleKeys.size() ||
                                 (b < others.size() && others[b].first < m_handleKeys[a].first);
            if (takeOld) {
                changed.append(square(m_handleKeys[a++].second));
            } else if (takeNew) {
                changed.append(square(others[b++].second));
            } else {
                if (m_handleKeys[a].second != others[b].second) {
                    changed.append(square(m_handleKeys[a].second));
                    changed.append(square(others[b].second));
                }
                ++a;
                ++b;
            }
        }
        QPainter p(&m_handleLayer);
        p.setRenderHint(QPainter::Antialiasing);
        for (const QRectF &area : std::as_const(changed)) {
            p.setClipRect(area);
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.fillRect(area.adjusted(-2, -2, 2, 2), Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            for (const auto &[key, pos] : others) {
                if (!square(pos).intersects(area)) {
                    continue;
                }
                if (key >= LowCutKey) {
                    drawCutHandle(p, key, pos, false);
                } else {
                    drawBandHandle(p, key, pos, false);
                }
            }
        }
        m_handleKeys = std::move(others);
    }
    {
        // Device pixels on both sides, so each square is laid over unscaled.
        QImage raw(layer.bits(), layer.width(), layer.height(), layer.bytesPerLine(),
                   layer.format());
        const QImage handles(m_handleLayer.constBits(), m_handleLayer.width(),
                             m_handleLayer.height(), m_handleLayer.bytesPerLine(),
                             m_handleLayer.format());
        QPainter p(&raw);
        for (const auto &[key, pos] : m_handleKeys) {
            const QRectF logical = square(pos);
            const QRect device =
                QRectF(logical.topLeft() * dpr, logical.size() * dpr).toAlignedRect() & raw.rect();
            p.drawImage(device.topLeft(), handles, device);
        }
    }
    if (m_selected == -1) {
        return;
    }
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF pos = m_handles.value(m_selected, QPointF(0, 0));
    if (m_selected == LowCutKey || m_selected == HighCutKey) {
        drawCutHandle(p, m_selected, pos, true);
    } else {
        drawBandHandle(p, m_selected, pos, true);
    }
}

void CTouchViewPEQ::drawBandHandle(QPainter &p, int key, QPointF pos, bool selected)
{
    const QRectF ring = centredSquare(pos, HandleSize);
    if (selected) {
        p.setPen(QPen(QColor(0, 255, 0), 2));
        p.setBrush(Qt::black);
        p.drawEllipse(centredSquare(pos, SelectionSize));
        drawQArrows(p, pos);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::black);
    } else {
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::NoBrush);
    }
    p.drawEllipse(ring);
    p.setFont(m_handleFont);
    p.drawText(ring, Qt::AlignCenter, QString::number(key + 1));
}

void CTouchViewPEQ::drawCutHandle(QPainter &p, int key, QPointF pos, bool selected)
{
    if (selected) {
        p.setPen(QPen(QColor(0, 255, 0), 2));
        p.setBrush(Qt::black);
        p.drawEllipse(centredSquare(pos, SelectionSize));
    }
    QRadialGradient glow(pos, HandleSize / 2);
    glow.setColorAt(0, Qt::white);
    glow.setColorAt(0.895735, key == LowCutKey ? QColor(255, 0, 0) : QColor(0, 255, 0));
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    if (key == LowCutKey) {
        p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    } else {
        p.setPen(Qt::NoPen);
    }
    p.setBrush(glow);
    p.drawEllipse(centredSquare(pos, HandleSize));
}

void CTouchViewPEQ::drawQArrows(QPainter &p, QPointF pos)
{
    const float d = qArrowDistance(m_state.bands[size_t(m_selected)].q);
    m_leftRect = CurveMath::leftArrowRect(pos, d);
    m_rightRect = CurveMath::rightArrowRect(pos, d);

    p.save();
    const bool dragging = m_leftArrowDrag != 0 || m_rightArrowDrag != 0;
    p.setBrush(dragging ? Qt::green : Qt::red);
    p.setPen(QPen(Qt::yellow, 1));
    const double x = pos.x();
    const int y = int(pos.y());
    const ArrowShape left = arrowShape(QPoint(int(x - d), y), QPoint(int(x - d - 32), y));
    const ArrowShape right = arrowShape(QPoint(int(x + d), y), QPoint(int(x + d + 32), y));
    for (const ArrowShape *a : {&left, &right}) {
        p.drawPolygon(a->head);
        p.drawPolygon(a->shaft);
    }
    p.restore();
}

void CTouchViewPEQ::drawBypassWords(QImage &layer)
{
    QPainter p(&layer);
    p.setFont(norasiPixels(int(12 * m_geo.pxPerDb), QFont::Bold));
    p.setPen(QColor(255, 255, 255, 100));
    p.drawText(m_geo.plotRect(), Qt::AlignCenter, QStringLiteral("EQ BYPASS"));
}

QString CTouchViewPEQ::infoText() const
{
    if (m_selected >= 0 && m_selected < MaxBands) {
        const BandState &b = m_state.bands[size_t(m_selected)];
        return QStringLiteral("F:") + QString::number(int(b.freq)) + QStringLiteral("  G:") +
               QString::number(b.gainDb, 'f', 1) + QStringLiteral("  Q:") +
               QString::number(b.q, 'f', 1);
    }
    if (m_selected == LowCutKey || m_selected == HighCutKey) {
        const CutState &c = m_selected == LowCutKey ? m_state.lowCut : m_state.highCut;
        return QStringLiteral("F:") + QString::number(int(c.freq));
    }
    return QString();
}

void CTouchViewPEQ::drawInfoLine(QImage &layer)
{
    const QString text = infoText();
    if (text.isEmpty()) {
        return;
    }
    QPainter p(&layer);
    p.setFont(m_infoFont);
    p.setPen(InfoColour);
    // Baseline at 22 Hz and -22 dB, in the empty lower-left corner of the plot.
    p.drawText(QPoint(int(X0 + std::log(1.1) * m_geo.pxPerLn), int(Y0 + 34 * m_geo.pxPerDb)), text);
}

void CTouchViewPEQ::makeGrid()
{
    if (width() <= 0 || height() <= 0) {
        m_grid = QImage();
        m_shown = QImage();
        return;
    }
    // The layers have the screen's pixels, not the widget's: on a scaled screen the lines and the
    // texts are drawn at full resolution rather than enlarged from the widget's size.
    const qreal dpr = devicePixelRatioF();
    QImage grid((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    grid.setDevicePixelRatio(dpr);
    grid.fill(BackgroundColour);
    QPainter p(&grid);
    p.setFont(m_gridFont);

    const int right = X0 + m_geo.plotW;
    double y = Y0;
    const double step = toSingle(3 * m_geo.pxPerDb);
    for (int level = 12; level >= -24; level -= 3) {
        const bool solid = level == 12 || level == 0 || level == -24;
        p.setPen(QPen(solid ? QColor(Qt::white) : GridLineColour, 0.8));
        p.drawLine(X0, int(y), right, int(y));
        if (level % 6 == 0) {
            p.setPen(QPen(Qt::white, 0.5));
            p.drawText(QRectF(5, y - 7, 20, 15), Qt::AlignCenter, QString::number(level));
        }
        y = toSingle(y + step);
    }

    const int bottom = int(m_geo.yOfDb(-24));
    for (int decade : {10, 100, 1000}) {
        for (int k = 2; k <= 10; ++k) {
            const int hz = k * decade;
            const int x = int(m_geo.xOfFreq(hz));
            p.setPen(QPen(hz == 20 ? QColor(Qt::white) : GridLineColour, 0.8));
            p.drawLine(x, Y0, x, bottom);
        }
    }
    p.setPen(QPen(Qt::white, 0.8));
    p.drawLine(right, Y0, right, bottom);

    p.setPen(QPen(Qt::white, 0.5));
    const struct
    {
        double hz;
        const char *text;
    } labels[] = {{20, "20"},   {200, "200"}, {2000, "2K"}, {50, "50"},    {500, "500"},
                  {5000, "5K"}, {100, "100"}, {1000, "1K"}, {10000, "10K"}};
    auto label = [&](double x, const char *text) {
        p.drawText(QRectF(x - 20, bottom + 15 - 7.5, 40, 15), Qt::AlignCenter,
                   QString::fromLatin1(text));
    };
    for (const auto &l : labels) {
        label(int(m_geo.xOfFreq(l.hz)), l.text);
    }
    label(right, "20K");
    p.end();

    m_grid = grid;
    m_shown = grid;
    m_areas.reset(grid, m_geo.y0dB);
    m_handleLayer = QImage();
    m_handleKeys.clear();
}

void CTouchViewPEQ::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    // Layers left for the first paint, or a move to a screen with another scale: they are drawn
    // now, at the screen's resolution.
    if (m_layersPending || m_grid.devicePixelRatio() != devicePixelRatioF()) {
        buildLayers();
    }
    QPainter p(this);
    // The layer is opaque: copied, not blended.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, m_shown);
}

void CTouchViewPEQ::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_geo = Geometry::forSize(width(), height());
    m_pointsStale = true;
    m_handles.clear();
    m_selected = -1;
    // Every band area is in the old scale: rebuild them all, not only the last edited one.
    m_changed.clear();
    // The window's layout may resize the widget several times before the next paint (it does
    // while it settles at start-up): the layers wait for that paint, or for whatever needs them
    // first, instead of being drawn at every size.
    m_layersPending = true;
    m_grid = QImage();
    m_shown = QImage();
    m_saved = QImage();
    m_areas.invalidate();
}

void CTouchViewPEQ::ensureLayers() const
{
    if (m_layersPending) {
        // Only the cached layers change; what the widget shows stays the same.
        const_cast<CTouchViewPEQ *>(this)->buildLayers();
    }
}

void CTouchViewPEQ::buildLayers()
{
    m_layersPending = false;
    makeGrid();
    if (loaded()) {
        fullRefresh();
    } else if (m_ch.ByPass != 0 && !m_shown.isNull()) {
        drawBypassWords(m_shown);
    }
}

QList<int> CTouchViewPEQ::handlesAt(QPointF pt) const
{
    QList<int> keys;
    const QRectF square = centredSquare(pt, HandleSize);
    for (auto it = m_handles.cbegin(); it != m_handles.cend(); ++it) {
        if (square.contains(it.value())) {
            keys.append(it.key());
        }
    }
    return keys;
}

void CTouchViewPEQ::hitTest(QPointF pt)
{
    m_hits = handlesAt(pt);
}

void CTouchViewPEQ::rotateHits()
{
    if (!m_hits.isEmpty()) {
        m_hits.prepend(m_hits.takeLast());
    }
}

void CTouchViewPEQ::mousePressEvent(QMouseEvent *event)
{
    ensureLayers();
    const QPoint pt = wholePixels(event);
    m_moved = 0;
    m_lastX = pt.x();
    m_lastY = pt.y();
    m_dragQBand = -1;
    if (!m_enabled) {
        return;
    }

    const bool hadSelection = hasSelectionRect();
    if (hadSelection) {
        if (isBand(m_selected) && m_leftRect.contains(pt)) {
            m_leftArrowDrag = 1;
            m_rightArrowDrag = 0;
            fullRefresh();
            update();
            return;
        }
        if (isBand(m_selected) && m_rightRect.contains(pt)) {
            m_rightArrowDrag = 1;
            m_leftArrowDrag = 0;
            fullRefresh();
            update();
            return;
        }
        // Inside the mark the selected handle is held, unless the press is on another handle and
        // not on the selected one: a mark left behind by a channel load or a resize, or one that
        // reaches over a neighbour, must not keep the press from the handle under it.
        if (m_selRect.contains(pt) && holdsSelected(pt)) {
            m_pressedOnSelected = 1;
            return;
        }
    }

    hitTest(pt);
    if (m_hits.isEmpty()) {
        m_selected = -1;
        m_selRect = QRectF(0, 0, 0, 0);
    } else {
        // The topmost key under the pointer wins: a cut handle over a band, a higher band over a
        // lower one. The rotation lets a second click walk down the stack.
        m_selected = m_hits.last();
        rotateHits();
        m_selRect = centredSquare(m_handles.value(m_selected, QPointF(0, 0)), SelectionSize);
    }
    m_leftArrowDrag = 0;
    m_rightArrowDrag = 0;
    fullRefresh();
    update();
    m_pressedOnSelected = 0;
    if (!hadSelection) {
        qCDebug(lcCurve, "drawCurve() %d", m_selected);
    }
}

bool CTouchViewPEQ::holdsSelected(QPointF pt) const
{
    if (!m_handles.contains(m_selected)) {
        return false;
    }
    const QList<int> under = handlesAt(pt);
    return under.isEmpty() || under.contains(m_selected);
}

double &CTouchViewPEQ::dragQ()
{
    if (m_dragQBand != m_selected) {
        m_dragQBand = m_selected;
        m_dragQ = m_state.bands[size_t(m_selected)].q;
    }
    return m_dragQ;
}

void CTouchViewPEQ::mouseMoveEvent(QMouseEvent *event)
{
    ensureLayers();
    if (!m_enabled) {
        return;
    }
    m_moved = 1;
    if (m_selected == -1) {
        return;
    }
    m_hits.clear();

    const QPoint pt = wholePixels(event);
    const int x = pt.x();
    const int y = pt.y();
    const Qt::MouseButtons buttons = event->buttons();
    bool qDragged = false;

    if (buttons == Qt::RightButton) {
        if (AllData::EqModeFlag == 1) {
            return;
        }
        // Only a band has a width to drag; over a cut handle nothing changes and nothing is sent.
        if (!isBand(m_selected)) {
            return;
        }
        m_leftArrowDrag = 1;
        m_rightArrowDrag = 1;
        double &q = dragQ();
        q = std::clamp(q + (x - m_lastX) * 0.05, MinQ, MaxQ);
        qDragged = true;
    } else if (buttons == Qt::LeftButton) {
        if ((m_leftArrowDrag != 0 || m_rightArrowDrag != 0) && isBand(m_selected)) {
            // Pulling an arrow towards the handle narrows the band.
            double &q = dragQ();
            const double step = (x - m_lastX) / 10;
            q = std::clamp(m_leftArrowDrag != 0 ? q + step : q - step, MinQ, MaxQ);
            qDragged = true;
        } else if (isBand(m_selected)) {
            BandState &b = m_state.bands[size_t(m_selected)];
            b.gainDb = std::clamp(m_geo.dbOfY(y), -12.0, 12.0);
            if (x <= X0) {
                b.freq = 20;
            } else if (x >= X0 + m_geo.plotW) {
                b.freq = 20000;
            } else {
                b.freq = m_geo.freqOfX(x);
            }
        } else if (m_selected == LowCutKey || m_selected == HighCutKey) {
            CutState &cut = m_selected == LowCutKey ? m_state.lowCut : m_state.highCut;
            if (x <= X0) {
                if (cut.freq == 20) {
                    return;
                }
                cut.freq = 20;
            } else if (x >= X0 + m_geo.plotW) {
                if (cut.freq == 20000) {
                    return;
                }
                cut.freq = 20000;
            } else {
                cut.freq = m_geo.freqOfX(x);
            }
        }
    }
    finishMove(x, y, qDragged);
}

void CTouchViewPEQ::finishMove(int x, int y, bool qDragged)
{
    m_lastX = x;
    m_lastY = y;
    const int key = m_selected;
    // The pointer reaches more values than the bytes hold. The step is stored first and drawn from
    // what was stored, so the handle, its arrows and the information line show what the editors
    // and the device keep, not where the pointer happens to be.
    int F = 0;
    int Q = 0;
    int G = 0;
    if (isBand(key)) {
        const BandState &b = m_state.bands[size_t(key)];
        F = AllData::FreqToIndex(int(b.freq));
        G = AllData::DbToGain(b.gainDb);
        // An unchanged Q goes back as the stored byte: converting Q 0.7 by truncating Q x 10 can
        // give 6 and would lower every band that is only moved. A dragged Q lands on the nearest
        // 0.1 step.
        Q = qDragged ? int(std::lround(m_dragQ * 10.0)) : m_ch.QValue[key];
        m_ch.Freq[key] = F;
        m_ch.Gain[key] = quint8(G);
        m_ch.QValue[key] = quint8(Q);
        deriveBand(key);
    } else if (key == LowCutKey || key == HighCutKey) {
        CutState &cut = key == LowCutKey ? m_state.lowCut : m_state.highCut;
        F = AllData::FreqToIndex(int(cut.freq));
        (key == LowCutKey ? m_ch.LCutFreq : m_ch.HCutFreq) = F;
        cut.freq = displayHz(F);
    }
    m_handles.remove(key);
    // Only this key moved: a band's area and the total, or for a cut only the total, are new.
    m_changed = {key};
    fullRefresh();
    repaint();

    if (isBand(key)) {
        emit sigDataChange(key, F, Q, G);
    } else if (key == LowCutKey || key == HighCutKey) {
        emit sigDataChange(key, F, 0, 0);
    }
}

void CTouchViewPEQ::mouseReleaseEvent(QMouseEvent *event)
{
    ensureLayers();
    const QPoint pt = wholePixels(event);
    if (centredSquare(QPointF(m_lastX, m_lastY), SelectionSize).contains(pt)) {
        emit clicked();
    }
    if (!m_enabled) {
        return;
    }
    m_leftArrowDrag = 0;
    m_rightArrowDrag = 0;
    fullRefresh();
    update();
    if (m_moved != 0 || m_pressedOnSelected == 0) {
        return;
    }
    if (!m_selRect.contains(pt)) {
        return;
    }

    // A click on the selected handle where several overlap selects the next one down the keys.
    if (!m_hits.isEmpty()) {
        m_selected = m_hits.last();
        rotateHits();
    } else {
        hitTest(pt);
        if (m_hits.isEmpty()) {
            return;
        }
        if (m_hits.last() == m_selected) {
            rotateHits();
        }
        m_selected = m_hits.last();
        rotateHits();
        m_selRect = centredSquare(m_handles.value(m_selected, QPointF(0, 0)), SelectionSize);
    }
    fullRefresh();
    update();
}
