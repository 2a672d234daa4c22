#include "design/GlassPanel.h"

#include <QChildEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/ClipboardPanelSurface.h"
#include "design/ContinuousCorners.h"
#include "design/Palette.h"

namespace gloamer {

double GlassPanel::paintedFillOpacity() const
{
    if (blurred)
        return ClipboardPanelSurface::tintOpacity(fillOpacity);
    return std::isnan(fillOpacity) ? 1.0 : std::clamp(fillOpacity, 0.0, 1.0);
}

QPainterPath GlassPanel::shape(const QRectF& rect)
{
    return continuousRoundedRect(rect, cornerRadius);
}

QPainterPath GlassPanel::edgePath(const QRectF& rect)
{
    // A stroke centred on this path lies wholly inside the outline.
    const double inset = edgeWidth / 2;
    return continuousRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius - inset);
}

void GlassPanel::paintFill(QPainter& painter, const QRectF& rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    RGBA fill = Palette::panelBase;
    fill.alpha = paintedFillOpacity();
    painter.fillPath(shape(rect), fill.color());
    painter.restore();
}

void GlassPanel::paintEdge(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Palette::panelStroke.color(), edgeWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(edgePath(rect));
    painter.restore();
}

// Children paint after their parent, so the edge lives in a child of its own kept above the others.
class GlassPanelWidget::Edge : public QWidget {
public:
    explicit Edge(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        GlassPanel::paintEdge(painter, QRectF(rect()));
    }
};

GlassPanelWidget::GlassPanelWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_edge = new Edge(this);
    m_edge->setGeometry(rect());
}

void GlassPanelWidget::setGlass(const GlassPanel& glass)
{
    if (glass == m_glass)
        return;
    m_glass = glass;
    update();
}

void GlassPanelWidget::prepareWindow(QWidget* window)
{
    if (!window)
        return;
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_NoSystemBackground);
}

void GlassPanelWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_glass.paintFill(painter, QRectF(rect()));
}

void GlassPanelWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_edge)
        m_edge->setGeometry(rect());
}

void GlassPanelWidget::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    if (event->added() && m_edge && event->child() != m_edge)
        m_edge->raise();
}

} // namespace gloamer
