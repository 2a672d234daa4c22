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

QImage ClipboardPanelSurface::renderSlice(const AppearanceState& appearance, qreal ratio) const
{
    const int pixels = int(std::ceil(sliceSide * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, sliceSide, sliceSide), appearance);
    return image;
}

bool ClipboardPanelSurface::paintSliced(QPainter& painter, const QRect& rect, const QImage& slice)
{
    const qreal ratio = slice.devicePixelRatio();
    // Pieces meet on whole pixels only at a whole pixel ratio; the slab's straight runs are then
    // the same in every pixel column (row), so stretching one column (row) changes nothing.
    if (slice.isNull() || ratio < 1 || ratio != std::floor(ratio) || rect.width() < sliceSide
        || rect.height() < sliceSide)
        return false;
    const int scale = int(ratio);
    const int corner = sliceCorner;
    const int xs[3] = {rect.left(), rect.left() + corner, rect.left() + rect.width() - corner};
    const int ws[3] = {corner, rect.width() - 2 * corner, corner};
    const int ys[3] = {rect.top(), rect.top() + corner, rect.top() + rect.height() - corner};
    const int hs[3] = {corner, rect.height() - 2 * corner, corner};
    const int from[3] = {0, corner * scale, (corner + 1) * scale};
    const int span[3] = {corner * scale, scale, corner * scale};
    // Qt's raster engine hands a blend of more than about a hundred rows to the global thread pool
    // and waits for it. The slab's straight middle is many rows of one stretched pixel row; on a busy
    // machine that wait, not the drawing, was most of the panel's first frame, so it is drawn here in
    // bands short enough to stay on this thread (the same pixels: every band samples the same row).
    const int band = std::max(1, maxRowsPerBlend / scale);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row)
        for (int top = ys[row]; top < ys[row] + hs[row]; top += band) {
            const int height = row == 1 ? std::min(band, ys[row] + hs[row] - top) : hs[row];
            for (int column = 0; column < 3; ++column)
                painter.drawImage(QRect(xs[column], top, ws[column], height), slice,
                    QRect(from[column], from[row], span[column], span[row]));
            if (row != 1)
                break;
        }
    painter.restore();
    return true;
}

ClipboardPanelSurfaceWidget::ClipboardPanelSurfaceWidget(Appearance* appearance, QWidget* parent)
    : QWidget(parent), m_appearance(appearance)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (appearance)
        connect(appearance, &Appearance::changed, this, [this] {
            m_slice = QImage();
            update();
        });
}

void ClipboardPanelSurfaceWidget::setTransparency(double transparency)
{
    if (transparency == m_transparency)
        return;
    m_transparency = transparency;
    m_slice = QImage();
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
    // The slab lies under every frame of the cards above it. Its antialiased outline is drawn once, small,
    // for each look; a frame, and a panel of any size, only copies pieces of it.
    const qreal ratio = devicePixelRatioF();
    const AppearanceState appearance = m_appearance ? m_appearance->current() : AppearanceState{};
    const ClipboardPanelSurface look = surface();
    if (m_slice.isNull() || !qFuzzyCompare(m_slice.devicePixelRatio(), ratio))
        m_slice = look.renderSlice(appearance, ratio);
    QPainter painter(this);
    if (!ClipboardPanelSurface::paintSliced(painter, rect(), m_slice))
        look.paint(painter, QRectF(rect()), appearance);
}

} // namespace gloamer
