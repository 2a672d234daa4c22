#include "design/Motion.h"

#include <QPointF>

namespace gloamer::Motion {

QEasingCurve easingCurve(Curve curve)
{
    switch (curve) {
    case Curve::easeOut:
        break;
    }
    QEasingCurve easing(QEasingCurve::BezierSpline);
    easing.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return easing;
}

void apply(const Animation& animation, QVariantAnimation& target)
{
    target.setEasingCurve(easingCurve(animation.curve));
    target.setDuration(animation.durationMs);
}

} // namespace gloamer::Motion
