#pragma once

#include <QEasingCurve>

namespace gloamer {

// A critically-or-under-damped spring's step response in closed form, as an easing curve: `response`
// is the period of the undamped oscillation in seconds, `damping` the damping fraction (below 1). The
// animation lasts until the swing falls under a thousandth of the distance.
struct Spring {
    double response = 0.5;
    double damping = 0.8;

    // Position (0 at rest, 1 at the target; it may overshoot) after `seconds`.
    double value(double seconds) const;
    int durationMs() const;
    // One of the three springs below (any other spring animates as `grow`).
    QEasingCurve easingCurve() const;

    // The island's three springs.
    static const Spring open; // response 0.5, damping 0.76
    static const Spring close; // 0.4, 0.82
    static const Spring grow; // 0.42, 0.86 (hover)
};

} // namespace gloamer
