#pragma once

#include <QEasingCurve>
#include <QVariantAnimation>

// The two animations views use instead of writing their own curves and durations.
namespace gloamer::Motion {

enum class Curve { easeOut };

struct Animation {
    Curve curve = Curve::easeOut;
    int durationMs = 0;
    bool operator==(const Animation&) const = default;
};

// Small state changes: selection, hover, preview and row changes, sidebar and panes.
inline constexpr Animation standard{Curve::easeOut, 180};
// The onboarding window's controller.
inline constexpr Animation panel{Curve::easeOut, 200};

// The standard ease-out timing curve: a cubic Bézier with control points (0, 0) and (0.58, 1).
QEasingCurve easingCurve(Curve curve);

// Gives an animation the curve and duration.
void apply(const Animation& animation, QVariantAnimation& target);

} // namespace gloamer::Motion
