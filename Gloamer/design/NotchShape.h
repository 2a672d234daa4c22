#pragma once

#include <QPainterPath>
#include <QRectF>

namespace gloamer {

// The outline of something that grows down out of the screen's top edge: the top edge spans the whole
// rectangle and flares out into the screen edge with curves of `topRadius`; the body is inset by that
// radius on each side and its bottom corners are rounded by `bottomRadius`. y grows downward, so the
// rectangle's top is the screen edge. Radii larger than half the width are reduced to fit.
struct NotchShape {
    double topRadius = 10;
    double bottomRadius = 20;

    QPainterPath path(const QRectF& rect) const;

    bool operator==(const NotchShape&) const = default;
};

} // namespace gloamer
