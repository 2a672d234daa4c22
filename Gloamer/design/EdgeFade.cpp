#include "design/EdgeFade.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QWidget>

namespace gloamer::EdgeFade {

const QBrush& brush()
{
    static const QBrush fade = [] {
        QLinearGradient gradient(0, 0, 1, 0);
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        gradient.setColorAt(0.95, Qt::black);
        gradient.setColorAt(1.0, Qt::transparent);
        return QBrush(gradient);
    }();
    return fade;
}

void apply(QWidget& widget)
{
    auto* effect = new QGraphicsOpacityEffect(&widget);
    effect->setOpacity(1);
    effect->setOpacityMask(brush());
    widget.setGraphicsEffect(effect);
}

} // namespace gloamer::EdgeFade
