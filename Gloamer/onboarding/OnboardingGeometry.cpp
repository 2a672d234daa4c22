#include "onboarding/OnboardingGeometry.h"

namespace gloamer::OnboardingGeometry {

double slotHeight(const OnboardingPhase& phase)
{
    switch (phase.kind) {
    case OnboardingPhase::Kind::explain:
        return 76;
    case OnboardingPhase::Kind::waiting:
        return 80;
    case OnboardingPhase::Kind::move:
        return phase.failure ? 142 : 96;
    case OnboardingPhase::Kind::allSet:
        break;
    }
    return 112;
}

double pinnedGrowth(const OnboardingPhase& phase, bool trustExpanded, bool openSettingsFailed)
{
    const double explainSlot = slotHeight(OnboardingPhase::explain());
    return (trustExpanded ? trustDetailHeight : 0) + (slotHeight(phase) - explainSlot)
        + (openSettingsFailed ? fallbackHeight : 0);
}

double baseHeight(double fittingHeight, double growth)
{
    return (fittingHeight > smallestMeasuredHeight ? fittingHeight : initialBaseHeight) - growth;
}

} // namespace gloamer::OnboardingGeometry
