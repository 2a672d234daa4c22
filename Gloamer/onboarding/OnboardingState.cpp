#include "onboarding/OnboardingState.h"

#include "platform/Appearance.h"

namespace gloamer {

OnboardingDisplayOptions OnboardingDisplayOptions::current(const Appearance* appearance)
{
    if (!appearance)
        return {};
    return {appearance->reduceMotion(), appearance->reduceTransparency()};
}

void OnboardingState::setPhase(const OnboardingPhase& value)
{
    assign(m_phase, value);
}

void OnboardingState::setPermissionHeld(bool value)
{
    assign(m_permissionHeld, value);
}

void OnboardingState::setGranted(bool value)
{
    if (m_granted == value)
        return;
    assign(m_granted, value);
    emit grantedChanged(value);
}

void OnboardingState::setTrustExpanded(bool value)
{
    assign(m_trustExpanded, value);
}

void OnboardingState::setOpenSettingsFailed(bool value)
{
    assign(m_openSettingsFailed, value);
}

void OnboardingState::setServiceMissing(bool value)
{
    assign(m_serviceMissing, value);
}

void OnboardingState::setCanOpenSettings(bool value)
{
    assign(m_canOpenSettings, value);
}

void OnboardingState::setDisplay(const OnboardingDisplayOptions& value)
{
    assign(m_display, value);
}

void OnboardingState::reset(bool permissionHeld, const OnboardingPhase& phase, const OnboardingDisplayOptions& display)
{
    setPhase(phase);
    setPermissionHeld(permissionHeld);
    setGranted(false);
    setTrustExpanded(false);
    setOpenSettingsFailed(false);
    setServiceMissing(false);
    setDisplay(display);
}

void GuideState::setConfirmed(bool value)
{
    if (m_confirmed == value)
        return;
    m_confirmed = value;
    emit changed();
}

void GuideState::setReduceMotion(bool value)
{
    if (m_reduceMotion == value)
        return;
    m_reduceMotion = value;
    emit changed();
}

} // namespace gloamer
