#pragma once

#include "onboarding/AccessibilityGrantFlow.h"

#include <QObject>

namespace gloamer {

class Appearance;

// The desktop's motion and transparency wishes, as the onboarding views receive them.
struct OnboardingDisplayOptions {
    bool reduceMotion = false;
    bool reduceTransparency = false;
    bool operator==(const OnboardingDisplayOptions&) const = default;

    // The desktop's current wishes; none without an appearance seam.
    static OnboardingDisplayOptions current(const Appearance* appearance);
};

// What the onboarding window shows; the view draws only from this and the chord symbols. Every set
// that changes a value emits `changed`. Main thread.
class OnboardingState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const OnboardingPhase& phase() const { return m_phase; }
    bool permissionHeld() const { return m_permissionHeld; }
    // The grant was announced in this session.
    bool granted() const { return m_granted; }
    bool trustExpanded() const { return m_trustExpanded; }
    // The desktop could not be made to switch accessibility on: the command to do it by hand shows.
    bool openSettingsFailed() const { return m_openSettingsFailed; }
    // The session's accessibility service did not answer: the fallback names the missing service.
    bool serviceMissing() const { return m_serviceMissing; }
    // The desktop has a settings page to open while the permission is held.
    bool canOpenSettings() const { return m_canOpenSettings; }
    const OnboardingDisplayOptions& display() const { return m_display; }

    void setPhase(const OnboardingPhase& value);
    void setPermissionHeld(bool value);
    void setGranted(bool value);
    void setTrustExpanded(bool value);
    void setOpenSettingsFailed(bool value);
    void setServiceMissing(bool value);
    void setCanOpenSettings(bool value);
    void setDisplay(const OnboardingDisplayOptions& value);

    // A new session: the phase and held permission given, every flag cleared, the display re-read.
    void reset(bool permissionHeld, const OnboardingPhase& phase, const OnboardingDisplayOptions& display);

signals:
    void changed();
    // `granted` turned true (the glyph's bounce follows it).
    void grantedChanged(bool granted);

private:
    template <class T> void assign(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
    }

    OnboardingPhase m_phase;
    bool m_permissionHeld = false;
    bool m_granted = false;
    bool m_trustExpanded = false;
    bool m_openSettingsFailed = false;
    bool m_serviceMissing = false;
    bool m_canOpenSettings = true;
    OnboardingDisplayOptions m_display;
};

// What the guide beside the settings window shows.
class GuideState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool confirmed() const { return m_confirmed; }
    bool reduceMotion() const { return m_reduceMotion; }
    void setConfirmed(bool value);
    void setReduceMotion(bool value);

signals:
    void changed();

private:
    bool m_confirmed = false;
    bool m_reduceMotion = false;
};

} // namespace gloamer
