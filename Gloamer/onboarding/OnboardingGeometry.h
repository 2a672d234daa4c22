#pragma once

#include "onboarding/AccessibilityGrantFlow.h"

namespace gloamer {

// The onboarding window's size rules: the content's fixed slots decide how much each page, the trust
// detail and the fallback line add to the explanation page's height, so the window grows and shrinks
// by exactly what the content does.
namespace OnboardingGeometry {

inline constexpr double windowWidth = 560;
inline constexpr double initialBaseHeight = 660;
// A measured height at or below this means the content was not laid out yet.
inline constexpr double smallestMeasuredHeight = 200;
inline constexpr double openingRise = 8;
inline constexpr double trustDetailHeight = 78;
// The fallback line (34) and its gap above (8).
inline constexpr double fallbackHeight = 42;

// The action slot's height on each page.
double slotHeight(const OnboardingPhase& phase);
// What the window adds above its explanation-page height.
double pinnedGrowth(const OnboardingPhase& phase, bool trustExpanded, bool openSettingsFailed);
// The explanation page's height from the content's fitting height, measured with `growth` applied.
double baseHeight(double fittingHeight, double growth);

} // namespace OnboardingGeometry

} // namespace gloamer
