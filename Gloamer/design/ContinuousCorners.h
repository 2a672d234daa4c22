#pragma once

#include <QPainterPath>
#include <QRectF>

namespace gloamer {

// A rounded rectangle whose corners ease into the straight sides (the "continuous" corner of the
// panel, cards and tiles) instead of meeting them with a circular arc. Each corner takes about 1.53
// times the radius along each side; a radius too large for the rectangle is reduced to fit.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);

} // namespace gloamer
