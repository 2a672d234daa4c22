#include "design/Layout.h"

#include <QGuiApplication>
#include <QScreen>

namespace gloamer::Layout {

QRectF centeredFrame(const QSizeF& size, const std::optional<QRectF>& area)
{
    const QRectF a = area.value_or(fallbackArea);
    const QPointF centre = a.center();
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

QRectF fittedFrame(const QSizeF& size, const std::optional<QRectF>& area)
{
    const QRectF a = area.value_or(fallbackArea);
    return centeredFrame(size.boundedTo(a.size()), a);
}

QRectF centeredFrame(const QSizeF& size, const QScreen* screen)
{
    if (!screen && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        screen = QGuiApplication::primaryScreen();
        if (!screen && !QGuiApplication::screens().isEmpty())
            screen = QGuiApplication::screens().constFirst();
    }
    if (!screen)
        return centeredFrame(size, std::nullopt);
    return centeredFrame(size, QRectF(screen->availableGeometry()));
}

} // namespace gloamer::Layout
