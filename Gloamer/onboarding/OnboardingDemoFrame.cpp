#include "onboarding/OnboardingDemoFrame.h"

#include <QEasingCurve>

#include <cmath>
#include <initializer_list>

namespace gloamer {

namespace {

enum class Curve { linear, easeInOut };

struct Key {
    double target;
    double duration;
    Curve curve;
};

double eased(Curve curve, double progress)
{
    if (curve == Curve::linear)
        return progress;
    // The usual ease-in-out timing curve, a cubic Bézier through (0.42, 0) and (0.58, 1).
    static const QEasingCurve easeInOut = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return easeInOut.valueForProgress(progress);
}

// A track's value `t` seconds into a run that starts at `from`; past its last keyframe it holds.
double track(double from, std::initializer_list<Key> keys, double t)
{
    double value = from;
    double at = 0;
    for (const Key& key : keys) {
        if (t < at + key.duration) {
            const double progress = key.duration > 0 ? (t - at) / key.duration : 1;
            return value + (key.target - value) * eased(key.curve, progress);
        }
        value = key.target;
        at += key.duration;
    }
    return value;
}

constexpr Curve L = Curve::linear;
constexpr Curve E = Curve::easeInOut;

OnboardingDemoFrame runFrame(const OnboardingDemoFrame& s, double t)
{
    OnboardingDemoFrame f;
    f.pointerOpacity = track(s.pointerOpacity, {{1, 0.33, E}, {1, 5.26, L}, {0, 0.91, E}}, t);
    f.pointer.setX(track(s.pointer.x(), {{341, 0.33, L}, {129, 0.97, E}}, t));
    f.pointer.setY(track(s.pointer.y(), {{105, 0.33, L}, {79, 0.97, E}}, t));
    f.pointerScale = track(s.pointerScale, {{1, 1.5, L}, {0.78, 0.13, E}, {1, 0.13, E}, {1, 4.74, L}}, t);
    f.fieldFocus = track(s.fieldFocus, {{0, 1.5, L}, {1, 0.18, E}, {1, 3.91, L}, {0, 0.91, E}}, t);
    f.caretOpacity = track(s.caretOpacity, {{0, 1.76, L}, {1, 0.1, E}, {1, 1.13, L}, {0, 0.1, E}, {0, 3.41, L}}, t);
    f.notchScaleX = track(s.notchScaleX, {{0.36, 1.95, L}, {1, 0.65, E}, {1, 2.99, L}, {0.36, 0.91, E}}, t);
    f.notchContentOpacity = track(s.notchContentOpacity, {{0, 2.34, L}, {1, 0.52, E}, {1, 2.73, L}, {0, 0.45, E}}, t);
    f.valueOpacity = track(s.valueOpacity, {{0, 3.12, L}, {1, 0.46, E}, {1, 2.01, L}, {0, 0.45, E}}, t);
    f.valueOffsetY = track(s.valueOffsetY, {{2, 3.12, L}, {0, 0.46, E}, {0, 2.92, L}}, t);
    return f;
}

} // namespace

OnboardingDemoFrame OnboardingDemoFrame::still()
{
    return {0, QPointF(129, 79), 1, 1, 0, 1, 1, 1, 0};
}

OnboardingDemoFrame OnboardingDemoFrame::runEnd()
{
    return {0, QPointF(129, 79), 1, 0, 0, 0.36, 0, 0, 0};
}

OnboardingDemoFrame OnboardingDemo::frameAt(double seconds, const OnboardingDemoFrame& runStart)
{
    if (seconds <= 0)
        return runStart;
    const double run = std::floor(seconds / period);
    const double t = seconds - run * period;
    return runFrame(run < 1 ? runStart : OnboardingDemoFrame::runEnd(), t);
}

} // namespace gloamer
