#ifndef CTOUCHVIEWPEQ_H
#define CTOUCHVIEWPEQ_H

#include "alldata.h"
#include "curveareas.h"
#include "curvemath.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QPainter;

// The drawn equaliser response of the shown output channel, with one draggable handle per band
// and per cut filter. It never writes the model and never sends: the views that own the values
// tell it of their changes through the setters, and it reports each drag step through
// sigDataChange. All drawing goes into cached image layers; paintEvent only copies one of them.
class CTouchViewPEQ : public QWidget
{
    Q_OBJECT

public:
    explicit CTouchViewPEQ(QWidget *parent = nullptr);
    ~CTouchViewPEQ() override;

    // Loads a whole channel: its cut filters, its first n bands and its bypass byte.
    void setParam(const ChannelRecord &rec, int n);
    // One band (i 0..30: FreqIndex, QValue byte, Gain byte) or one cut corner (i 100 or 200:
    // FreqIndex, 0, 0); selects the edited point. Does nothing when nothing changes.
    void setBandParam(int i, int F, int Q, int G);
    // which 0 the low cut, 1 the high cut.
    void setCutFilter(int which, int type, int slope);
    void setBandStaus(int i, int state);
    void selectBand(int i);
    void setEqByPass(int flag);
    void refresh();

    // Operations kept for completeness; nothing in the program uses them today.
    void setShelf(int index, int value);
    void setCutFreq(int which, int hz);
    int cutFreqFromPosition(int which, int position);
    void setBands(const ChannelRecord &rec, const QList<int> &bands);
    void setTouchEnabled(bool enabled);
    static QColor bandColor(int band, int alpha);
    void drawGridAndCurve();

    // Read-only views of the state, for the editors' tests and the benchmarks.
    int selectedKey() const { return m_selected; }
    int bandCount() const { return m_count; }
    const ChannelRecord &channelCopy() const { return m_ch; }
    const CurveMath::Geometry &plotGeometry() const { return m_geo; }
    const CurveMath::CurveState &curveState() const { return m_state; }
    const QMap<int, QPointF> &handlePositions() const
    {
        ensureLayers();
        return m_handles;
    }
    const QList<int> &hitList() const { return m_hits; }
    QRectF selectionRect() const
    {
        ensureLayers();
        return m_selRect;
    }
    QRectF leftArrowRect() const
    {
        ensureLayers();
        return m_leftRect;
    }
    QRectF rightArrowRect() const
    {
        ensureLayers();
        return m_rightRect;
    }
    bool leftArrowDragging() const { return m_leftArrowDrag != 0; }
    bool rightArrowDragging() const { return m_rightArrowDrag != 0; }
    const QImage &gridLayer() const
    {
        ensureLayers();
        return m_grid;
    }
    const QImage &shownLayer() const
    {
        ensureLayers();
        return m_shown;
    }
    const QImage &savedLayer() const
    {
        ensureLayers();
        return m_saved;
    }
    const QPainterPath &bandArea(int band) const
    {
        ensureLayers();
        return m_areas.area(band);
    }
    const QPainterPath &totalCurve() const
    {
        ensureLayers();
        return m_curvePath;
    }
    // The information line for the current selection; empty when nothing is shown.
    QString infoText() const;

signals:
    void sigDataChange(int i, int F, int Q, int G);
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isBand(int key) const { return key >= 0 && key < m_count; }
    // The copy's EqCount stays -1 from construction until the first channel arrives.
    bool loaded() const { return m_ch.EqCount != -1; }
    bool hasSelectionRect() const { return m_selRect.width() != 0 || m_selRect.height() != 0; }
    QRectF curveClip() const { return m_geo.plotRect().translated(1, 1); }
    void deriveBand(int i);
    void applySections();
    void fullRefresh();
    void ensureLayers() const;
    void buildLayers();
    void rebuildBandArea(int i);
    void placeHandles();
    void makeGrid();
    void drawHandles(QImage &layer);
    void drawBandHandle(QPainter &p, int key, QPointF pos, bool selected);
    void drawCutHandle(QPainter &p, int key, QPointF pos, bool selected);
    void drawQArrows(QPainter &p, QPointF pos);
    void drawBypassWords(QImage &layer);
    void drawInfoLine(QImage &layer);
    void selectForEditor(int key);
    QList<int> handlesAt(QPointF pt) const;
    void hitTest(QPointF pt);
    void rotateHits();
    bool holdsSelected(QPointF pt) const;
    double &dragQ();
    void finishMove(int x, int y, bool qDragged);

    ChannelRecord m_ch{};
    int m_count = 0;
    CurveMath::Geometry m_geo;
    CurveMath::CurveState m_state;
    std::unique_ptr<CurveMath::CurvePoints> m_points;
    // Set when more than the bands in m_changed may differ from m_points.
    bool m_pointsStale = true;

    QMap<int, QPointF> m_handles;
    int m_selected = -1;
    QList<int> m_hits;
    QList<int> m_changed;

    double m_lastX = 0.0;
    double m_lastY = 0.0;
    // The Q a drag of band m_dragQBand adds its steps to, kept apart from the stored step so that
    // moves of less than a step still add up; -1 until the first Q step after a press.
    double m_dragQ = 0.0;
    int m_dragQBand = -1;
    quint8 m_leftArrowDrag = 0;
    quint8 m_rightArrowDrag = 0;
    quint8 m_moved = 0;
    quint8 m_pressedOnSelected = 0;
    quint8 m_enabled = 1;
    bool m_layersPending = true; // the layers are drawn at the next paint or use
    QRectF m_selRect;
    QRectF m_leftRect;
    QRectF m_rightRect;

    QPainterPath m_curvePath;
    QImage m_grid;
    QImage m_shown;
    QImage m_saved;
    CurveAreas m_areas;

    // The handles that are not selected, drawn at the positions in m_handleKeys.
    QImage m_handleLayer;
    std::vector<std::pair<int, QPointF>> m_handleKeys;

    QFont m_gridFont;
    QFont m_handleFont;
    QFont m_infoFont;
};

#endif // CTOUCHVIEWPEQ_H
