#pragma once

#include <QPointF>

namespace gloamer {

// One frame of the onboarding's little film of magic paste: a pointer clicks an e-mail field, the
// island widens with a remembered address and the chord's key caps, and the address lands in the
// field. Every field moves linearly between keyframes (eased per keyframe); card coordinates, origin
// top-left, y down.
struct OnboardingDemoFrame {
    double pointerOpacity = 0;
    QPointF pointer{341, 105};
    double pointerScale = 1;
    double fieldFocus = 0;
    double caretOpacity = 0;
    double notchScaleX = 0.36;
    double notchContentOpacity = 0;
    double valueOpacity = 0;
    double valueOffsetY = 2;

    bool operator==(const OnboardingDemoFrame&) const = default;

    // Where the first run starts.
    static OnboardingDemoFrame start() { return {}; }
    // The frame shown, unmoving, when motion is reduced: the address filled in.
    static OnboardingDemoFrame still();
    // Where every run ends, and so where every later run starts.
    static OnboardingDemoFrame runEnd();
};

namespace OnboardingDemo {

inline constexpr double period = 6.5;
inline constexpr double cardWidth = 472;
inline constexpr double cardHeight = 122;
// The sample address, in the field and in the island.
inline constexpr const char* sampleAddress = "maya@fernly.io";

// The frame `seconds` after the timeline started, the first run starting from `runStart` and each
// later run from the previous run's last frame. Pure.
OnboardingDemoFrame frameAt(double seconds, const OnboardingDemoFrame& runStart = OnboardingDemoFrame::start());

} // namespace OnboardingDemo

} // namespace gloamer
