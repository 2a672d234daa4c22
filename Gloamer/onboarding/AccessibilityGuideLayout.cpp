#include "onboarding/AccessibilityGuideLayout.h"

#include <algorithm>

namespace gloamer::AccessibilityGuideLayout {

namespace {

// The model's y grows upwards, so a rectangle's top edge is its largest y.
double minY(const QRectF& r)
{
    return r.y();
}
double maxY(const QRectF& r)
{
    return r.y() + r.height();
}

bool containsPoint(const QRectF& r, double x, double y)
{
    return x >= r.x() && x <= r.x() + r.width() && y >= r.y() && y <= r.y() + r.height();
}

} // namespace

QRectF frame(const std::optional<QRectF>& settings, const std::vector<QRectF>& visibleFrames)
{
    if (!settings) {
        const QRectF area = visibleFrames.empty() ? fallbackArea : visibleFrames.front();
        return {area.x() + area.width() - cornerInset - width, maxY(area) - cornerInset - height, width, height};
    }
    const QRectF s = *settings;
    QRectF area = visibleFrames.empty() ? fallbackArea : visibleFrames.front();
    const double cx = s.x() + s.width() / 2;
    const double cy = s.y() + s.height() / 2;
    for (const QRectF& candidate : visibleFrames) {
        if (containsPoint(candidate, cx, cy)) {
            area = candidate;
            break;
        }
    }
    const double areaMaxX = area.x() + area.width();
    double y = maxY(s) - topDrop - height;
    double x = s.x() + s.width() + gap;
    if (!(x + width <= areaMaxX - screenInset)) {
        x = s.x() - gap - width;
        if (!(area.x() + screenInset <= x)) {
            x = s.x() + s.width() - gap - width;
            y = minY(s) + gap;
        }
    }
    x = std::max(area.x() + screenInset, std::min(areaMaxX - screenInset - width, x));
    y = std::max(minY(area) + screenInset, std::min(maxY(area) - screenInset - height, y));
    return {x, y, width, height};
}

} // namespace gloamer::AccessibilityGuideLayout
