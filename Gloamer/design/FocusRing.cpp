#include "design/FocusRing.h"

#include "design/Semantic.h"

#include <QPainter>
#include <QWidget>

namespace gloamer::FocusRing {

QRectF inset(const QRectF& rect)
{
    const double half = width / 2;
    return rect.adjusted(half, half, -half, -half);
}

void paint(QPainter& painter, const QWidget& widget, const QPainterPath& outline, const AppearanceState& appearance)
{
    if (!widget.hasFocus())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Semantic::accentFill.color(appearance), width));
    painter.drawPath(outline);
    painter.restore();
}

} // namespace gloamer::FocusRing
