#include "design/NotchShape.h"

#include <algorithm>

namespace gloamer {

QPainterPath NotchShape::path(const QRectF& rect) const
{
    const double minX = rect.left(), maxX = rect.right(), minY = rect.top(), maxY = rect.bottom();
    const double t = std::min(rect.width() / 2, topRadius);
    const double b = std::min(rect.width() / 2, bottomRadius);

    QPainterPath path;
    path.moveTo(minX, minY);
    path.quadTo(QPointF(minX + t, minY), QPointF(minX + t, minY + t));
    path.lineTo(minX + t, maxY - b);
    path.quadTo(QPointF(minX + t, maxY), QPointF(minX + t + b, maxY));
    path.lineTo(maxX - t - b, maxY);
    path.quadTo(QPointF(maxX - t, maxY), QPointF(maxX - t, maxY - b));
    path.lineTo(maxX - t, minY + t);
    path.quadTo(QPointF(maxX - t, minY), QPointF(maxX, minY));
    path.closeSubpath();
    return path;
}

} // namespace gloamer
