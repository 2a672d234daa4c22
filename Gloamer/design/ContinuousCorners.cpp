#include "design/ContinuousCorners.h"

#include <algorithm>

namespace gloamer {

namespace {
// Control points of one corner of the continuous curve, in multiples of the radius, measured from the
// corner along the two sides (the widely used approximation of the smooth corner).
constexpr double kExtent = 1.52866483;
} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2 / kExtent);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }

    // One corner, drawn in a frame where `along` runs down the side we arrive on and `across` towards
    // the next side; `p` maps (distance along the incoming side from the corner, distance inward).
    auto corner = [&](auto p) {
        path.lineTo(p(kExtent * r, 0));
        path.cubicTo(p(1.08849323 * r, 0), p(0.86840689 * r, 0.02634821 * r), p(0.66993427 * r, 0.06549600 * r));
        path.lineTo(p(0.63149399 * r, 0.07491100 * r));
        path.cubicTo(
            p(0.37282392 * r, 0.16905899 * r), p(0.16905899 * r, 0.37282392 * r), p(0.07491100 * r, 0.63149399 * r));
        path.lineTo(p(0.06549600 * r, 0.66993427 * r));
        path.cubicTo(p(0.02634821 * r, 0.86840689 * r), p(0, 1.08849323 * r), p(0, kExtent * r));
    };
    const double l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();

    path.moveTo(l + kExtent * r, t);
    // top-right: arriving along the top edge heading right, turning down
    corner([&](double along, double in) { return QPointF(rt - along, t + in); });
    // bottom-right: arriving down the right edge, turning left
    corner([&](double along, double in) { return QPointF(rt - in, b - along); });
    // bottom-left: arriving along the bottom edge heading left, turning up
    corner([&](double along, double in) { return QPointF(l + along, b - in); });
    // top-left: arriving up the left edge, turning right
    corner([&](double along, double in) { return QPointF(l + in, t + along); });
    path.closeSubpath();
    return path;
}

} // namespace gloamer
