#include "design/ClipboardPanelSurface.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/ContinuousCorners.h"
#include "design/Semantic.h"

namespace gloamer {

ClipboardPanelSurface ClipboardPanelSurface::forSetting(double transparency, const AppearanceState& appearance)
{
    return ClipboardPanelSurface{transparency, appearance.reduceTransparency, appearance.increasedContrast};
}

double ClipboardPanelSurface::tintOpacity(double transparency)
{
    const double t
        = std::isnan(transparency) ? minimumSetting : std::clamp(transparency, minimumSetting, maximumSetting);
    return 0.6 + (t - minimumSetting) * 0.35 / 0.75;
}

ClipboardPanelSurface::Kind ClipboardPanelSurface::kind() const
{
    if (reduceTransparency)
        return Kind::opaque();
    return Kind::translucent(increasedContrast ? 0.95 : tintOpacity(transparency));
}

QPainterPath ClipboardPanelSurface::shape(const QRectF& rect)
{
    return continuousRoundedRect(rect, cornerRadius);
}

QPainterPath ClipboardPanelSurface::edgePath(const QRectF& rect)
{
    const double inset = edgeWidth / 2;
    return continuousRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius - inset);
}

void ClipboardPanelSurface::paint(QPainter& painter, const QRectF& rect, const AppearanceState& appearance) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const Kind k = kind();
    QColor fill;
    if (k.type == Kind::Type::opaque) {
        fill = Semantic::windowBackground.color(appearance);
    } else {
        RGBA tint = Semantic::panelTint.resolve(appearance);
        tint.alpha *= k.opacity;
        fill = tint.color();
    }
    painter.fillPath(shape(rect), fill);

    QPen pen(Semantic::windowStroke.color(appearance), edgeWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(edgePath(rect));
    painter.restore();
}

ClipboardPanelSurfaceWidget::ClipboardPanelSurfaceWidget(Appearance* appearance, QWidget* parent)
    : QWidget(parent), m_appearance(appearance)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (appearance)
        connect(appearance, &Appearance::changed, this, [this] {
            m_painted = QPixmap();
            update();
        });
}

void ClipboardPanelSurfaceWidget::setTransparency(double transparency)
{
    if (transparency == m_transparency)
        return;
    m_transparency = transparency;
    m_painted = QPixmap();
    update();
}

ClipboardPanelSurface ClipboardPanelSurfaceWidget::surface() const
{
    return ClipboardPanelSurface::forSetting(
        m_transparency, m_appearance ? m_appearance->current() : AppearanceState{});
}

void ClipboardPanelSurfaceWidget::prepareWindow(QWidget* window)
{
    if (!window)
        return;
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_NoSystemBackground);
}

void ClipboardPanelSurfaceWidget::paintEvent(QPaintEvent*)
{
    // The slab lies under every frame of the cards above it; its antialiased outline is drawn once per
    // size and look, and a frame only copies it.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    if (m_painted.size() != pixels || !qFuzzyCompare(m_painted.devicePixelRatio(), ratio)) {
        QPixmap pixmap(pixels);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        surface().paint(painter, QRectF(rect()), m_appearance ? m_appearance->current() : AppearanceState{});
        painter.end();
        m_painted = pixmap;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_painted);
}

void ClipboardPanelSurfaceWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_painted = QPixmap();
}

} // namespace gloamer
