#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>

namespace gloamer {

// Shadows and glows as the view framework draws a shape's shadow of a radius: the shape's coverage
// blurred (close to a Gaussian of half the radius) and painted in one colour.
namespace SoftShadow {

// How far beyond the shape such a shadow still shows.
inline double reach(double radius)
{
    return radius * 1.5;
}

// Blurs the alpha of a premultiplied ARGB image in place, three box blurs of `radius` pixels each
// way; the colour channels come out black.
void blurAlpha(QImage& image, int radius);

struct Image {
    QPixmap pixmap;
    // Where the pixmap's top left corner goes, in the path's coordinates.
    QPointF offset;
};
// The shadow of `path` at `radius` in `colour` (its alpha included), for a device pixel ratio.
Image of(const QPainterPath& path, double radius, const QColor& colour, qreal ratio);

} // namespace SoftShadow

} // namespace gloamer
