#include "platform/Screens.h"

#include <cmath>

namespace gloamer::ScreenGeometry {

// The model's y axis points up from the primary screen's bottom edge; Qt's points down from the top
// of the virtual desktop. Rounding keeps a frame that came from Qt unchanged on its way back.
QRect toQt(const QRectF& modelFrame, const QRect& primaryQtGeometry)
{
    const double bottomEdge = primaryQtGeometry.y() + primaryQtGeometry.height();
    const double x = primaryQtGeometry.x() + modelFrame.x();
    const double y = bottomEdge - (modelFrame.y() + modelFrame.height());
    return QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(modelFrame.width())),
        int(std::lround(modelFrame.height())));
}

QRectF fromQt(const QRect& qtGeometry, const QRect& primaryQtGeometry)
{
    const double bottomEdge = primaryQtGeometry.y() + primaryQtGeometry.height();
    return QRectF(qtGeometry.x() - primaryQtGeometry.x(), bottomEdge - (qtGeometry.y() + qtGeometry.height()),
        qtGeometry.width(), qtGeometry.height());
}

} // namespace gloamer::ScreenGeometry
