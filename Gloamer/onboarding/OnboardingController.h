#pragma once

#include "onboarding/AccessibilityGrantFlow.h"
#include "onboarding/AccessibilityTrustMonitor.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/SettingsWindowTracker.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace gloamer {

class AccessibilityGrantSystem;
class AccessibilityGuidePanel;
class Announcer;
class Appearance;
class DebugLog;
class DesktopServices;
class FontLibrary;
class OnboardingWindow;
class Screens;
class SettingsStore;
class WindowPresenter;

// Why the onboarding is asked for.
enum class OnboardingTrigger {
    ifUntrusted,
    always,
    // A user action needed the permission: at most once per launch.
    provoked,
};

// What the onboarding controller works with. The objects outlive the controller.
struct OnboardingServices {
    SettingsStore& settings;
    // The magic-paste chord as key-cap texts, read whenever the window is built.
    std::function<QStringList()> magicChord;
    AccessibilityTrustMonitor& trust;
    AccessibilityGrantSystem& system;
    Scheduler& scheduler;
    WindowPresenter& presenter;
    NotificationCenter& notifications;
    DebugLog& log;
    Screens* screens = nullptr;
    Appearance* appearance = nullptr;
    Announcer* announcer = nullptr;
    FontLibrary* fonts = nullptr;
    // The desktop's own accessibility settings, offered while the switch is on so it can be turned off
    // there. Null, or a desktop without such a page: the window offers none.
    DesktopServices* desktop = nullptr;
};

// Owns everything the user sees while the application obtains the accessibility permission: the
// onboarding window, the guide beside the desktop's settings, and the one grant flow of the process,
// whose effects it carries out. Main thread.
class OnboardingController : public QObject {
    Q_OBJECT
public:
    static constexpr Scheduler::Duration tickInterval{200};
    static constexpr Scheduler::Duration confirmLinger{1200};
    static constexpr Scheduler::Duration relaunchGrace{5000};
    static constexpr Scheduler::Duration resizeDuration{200};
    static inline const QString announcement = QStringLiteral("Accessibility granted. Gloamer can fill forms now.");

    explicit OnboardingController(OnboardingServices services, QObject* parent = nullptr);
    ~OnboardingController() override;

    // Whether the window was presented.
    bool show(OnboardingTrigger trigger);
    bool showAtLaunchIfNeeded();
    void present();
    void allow();
    void dismiss();
    void setTrustExpanded(bool value);
    // The window's open-settings action: the flow's event while it waits, else the desktop's settings.
    void openPane();

    bool isShown() const { return m_isShown; }
    OnboardingState& state() { return m_state; }
    GuideState& guideState() { return m_guideState; }
    const GrantStep& step() const { return m_flow.step; }
    double baseHeight() const { return m_baseHeight; }
    double pinnedGrowth() const;
    int flowRun() const { return m_flowRun; }
    bool operationInFlight() const { return m_operationInFlight; }
    bool isTicking() const { return m_tick.isActive(); }
    const std::optional<QString>& lastAnnouncement() const { return m_lastAnnouncement; }
    // The window while it is presented (kept hidden between showings, it is not returned); the guide
    // once built.
    OnboardingWindow* window() const;
    AccessibilityGuidePanel* guidePanel() const;

    // One look at the desktop's settings application; run by the tick.
    void tick();
    // Feeds one event to the flow, logs the transition and carries out the effects.
    void send(const GrantEvent& event, const std::optional<QRectF>& settingsFrame = std::nullopt);

private:
    void run(const QList<GrantEffect>& effects, const std::optional<QRectF>& settingsFrame);
    void syncTicking();
    void startMove();
    void startReset();
    void finishOperation(const GrantEvent& event, int askedIn);
    void recheckTrustAfterFailedReset(const GrantEvent& event);
    void promptFinished(bool accepted, int askedIn);
    void openPaneEffect();
    void showGuide(const std::optional<QRectF>& settingsFrame);
    void hideGuide();
    void ensureGuidePanel();
    void scheduleConfirmLinger();
    void trustDidChange();
    void relaunch(const QString& destination);
    void relaunchDidNotQuit();
    void announceGranted();

    // The window side.
    OnboardingWindow& ensureWindow();
    void releaseWindow();
    void measure();
    QRectF centredFrame() const;
    // The visible frame of the screen the user works on; nothing when there is no screen.
    std::optional<QRectF> visibleArea() const;
    // `takesKeyboard` false: the window comes up in front but the keyboard stays where it is.
    void present(bool takesKeyboard);
    void presentFirst(bool takesKeyboard);
    void represent(bool takesKeyboard = true);
    void narrate(const OnboardingPhase& phase, bool front);
    void setOpenSettingsFailed(bool value);
    void resizePinned();
    OnboardingPhase openingPhase();
    void installDisplayObserver();

    OnboardingServices m_services;
    OnboardingState m_state;
    GuideState m_guideState;
    // The window on screen, and the same window kept hidden between showings (a new native window
    // costs the next showing more than new content does).
    QPointer<OnboardingWindow> m_window;
    QPointer<OnboardingWindow> m_keptWindow;
    QPointer<AccessibilityGuidePanel> m_guidePanel;
    double m_baseHeight;
    AccessibilityGrantFlow m_flow;
    SettingsWindowTracker m_tracker;
    ScheduledTask m_tick;
    ScheduledTask m_linger;
    ScheduledTask m_relaunchWork;
    int m_flowRun = 0;
    bool m_operationInFlight = false;
    NotificationObservation m_trustSubscription;
    QMetaObject::Connection m_displayObserver;
    bool m_didShowForProvokedTrigger = false;
    bool m_trustedWhenShown = false;
    bool m_resumedAfterMove = false;
    bool m_isShown = false;
    std::optional<QString> m_lastAnnouncement;
};

} // namespace gloamer
