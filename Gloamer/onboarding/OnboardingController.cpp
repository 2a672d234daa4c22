#include "onboarding/OnboardingController.h"

#include "core/DebugLog.h"
#include "design/Layout.h"
#include "onboarding/AccessibilityGuideLayout.h"
#include "onboarding/AccessibilityGuidePanel.h"
#include "onboarding/OnboardingGeometry.h"
#include "onboarding/OnboardingWindow.h"
#include "platform/AccessibilityGrantSystem.h"
#include "platform/DesktopServices.h"
#include "platform/Appearance.h"
#include "platform/Screens.h"
#include "platform/WindowPresenter.h"
#include "stores/SettingsStore.h"

#include <algorithm>

namespace gloamer {

namespace {
const QString grant = QStringLiteral("grant");
const QString onboarding = QStringLiteral("onboarding");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

using Owner = AccessibilityTrustMonitor::PollOwner;
using X = GrantEffect::Kind;

OnboardingController::OnboardingController(OnboardingServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_baseHeight(OnboardingGeometry::initialBaseHeight)
{
    m_guideState.setReduceMotion(OnboardingDisplayOptions::current(m_services.appearance).reduceMotion);
    m_state.setCanOpenSettings(m_services.desktop && m_services.desktop->canOpenAccessibilitySettings());
    // Not filtered by sender: whoever posts a trust change, the answer is re-read from the monitor.
    m_trustSubscription = m_services.notifications.observe(
        AppNotification::accessibilityTrustChanged, this, [this](const Notification&) { trustDidChange(); });
}

OnboardingController::~OnboardingController()
{
    delete m_window.data();
    delete m_keptWindow.data();
    delete m_guidePanel.data();
}

OnboardingWindow* OnboardingController::window() const
{
    return m_window;
}

AccessibilityGuidePanel* OnboardingController::guidePanel() const
{
    return m_guidePanel;
}

double OnboardingController::pinnedGrowth() const
{
    return OnboardingGeometry::pinnedGrowth(m_state.phase(), m_state.trustExpanded(), m_state.openSettingsFailed());
}

// Entry points.

bool OnboardingController::showAtLaunchIfNeeded()
{
    SettingsStore& settings = m_services.settings;
    m_services.trust.check();
    const bool trusted = m_services.trust.isTrusted();
    if (settings.lastKnownTrusted() && !trusted) {
        m_services.log.info(
            onboarding, [] { return QStringLiteral("the Accessibility grant was lost since the last launch"); });
        settings.setOnboardingDismissed(false);
    }
    settings.setLastKnownTrusted(trusted);
    if (settings.continueGrantAfterMove()) {
        // Resuming would switch accessibility on for the whole session without a click: the flag is
        // only cleared, and the launch decides as any other.
        settings.setContinueGrantAfterMove(false);
        m_resumedAfterMove = true;
        m_services.log.info(
            grant, [&] { return QStringLiteral("reopened after the move; not resumed trusted=") + boolText(trusted); });
    }
    if (trusted || settings.onboardingDismissed())
        return false;
    m_services.trust.check();
    if (m_services.trust.isTrusted())
        return false;
    present();
    return true;
}

bool OnboardingController::show(OnboardingTrigger trigger)
{
    switch (trigger) {
    case OnboardingTrigger::always:
        present();
        return true;
    case OnboardingTrigger::ifUntrusted:
        m_services.trust.check();
        if (m_services.trust.isTrusted())
            return false;
        present();
        return true;
    case OnboardingTrigger::provoked:
        break;
    }
    m_services.trust.check();
    if (m_services.trust.isTrusted())
        return false;
    if (m_didShowForProvokedTrigger) {
        m_services.log.debug(
            onboarding, [] { return QStringLiteral("provoked ask suppressed: already shown this launch"); });
        return false;
    }
    m_didShowForProvokedTrigger = true;
    // Asked for by a paste that could not be made: the clip is on the clipboard and the keyboard was
    // handed back to the user's window for a Ctrl+V by hand, which must not land in this window.
    present(false);
    return true;
}

void OnboardingController::present()
{
    present(true);
}

void OnboardingController::present(bool takesKeyboard)
{
    if (m_isShown) {
        represent(takesKeyboard);
        return;
    }
    m_services.trust.check();
    m_trustedWhenShown = m_services.trust.isTrusted();
    m_state.reset(m_trustedWhenShown, openingPhase(), OnboardingDisplayOptions::current(m_services.appearance));
    m_lastAnnouncement.reset();
    m_guideState.setConfirmed(false);
    m_guideState.setReduceMotion(m_state.display().reduceMotion);
    presentFirst(takesKeyboard);
    installDisplayObserver();
    if (!m_trustedWhenShown)
        m_services.trust.setPolling(true, Owner::onboarding);
    else
        m_services.log.debug(
            onboarding, [] { return QStringLiteral("opened with the grant already held: nothing to watch for"); });
    m_services.log.info(onboarding, [&] {
        return QStringLiteral("shown phase=") + m_state.phase().text() + QStringLiteral(" reduceMotion=")
            + boolText(m_state.display().reduceMotion);
    });
}

void OnboardingController::allow()
{
    if (m_operationInFlight) {
        m_services.log.info(
            grant, [] { return QStringLiteral("allow ignored: an earlier reset or move is still running"); });
        return;
    }
    m_services.trust.check();
    const bool trusted = m_services.trust.isTrusted();
    if (m_flow.step == GrantStep::idle() && !trusted) {
        m_guideState.setConfirmed(false);
        m_guideState.setReduceMotion(m_state.display().reduceMotion);
        setOpenSettingsFailed(false);
    }
    const bool needsMove = m_services.system.location().needsMove() && !m_resumedAfterMove;
    send(GrantEvent::allow(trusted, needsMove));
}

void OnboardingController::dismiss()
{
    if (!m_isShown)
        return;
    m_isShown = false;
    ++m_flowRun;
    send(GrantEvent::of(GrantEvent::Kind::cancel));
    m_linger = {};
    m_services.trust.setPolling(false, Owner::onboarding);
    m_services.trust.check();
    const bool marked = !m_services.trust.isTrusted();
    if (marked)
        m_services.settings.setOnboardingDismissed(true);
    m_services.log.info(onboarding, [&] { return QStringLiteral("dismissed marked=") + boolText(marked); });
    disconnect(m_displayObserver);
    releaseWindow();
    if (m_guidePanel) {
        m_services.presenter.hide(*m_guidePanel);
        m_guidePanel->deleteLater();
    }
    m_guidePanel = nullptr;
}

void OnboardingController::openPane()
{
    if (m_flow.step.isWaiting()) {
        send(GrantEvent::of(GrantEvent::Kind::openPaneRequested));
        return;
    }
    // Outside an attempt this is the secondary action while the permission is held: the desktop's
    // own accessibility settings, where the switch can be turned off again.
    const bool opened = m_services.desktop && m_services.desktop->openAccessibilitySettings();
    if (!opened) {
        m_services.log.warn(grant, QStringLiteral("the desktop's accessibility settings could not be opened"));
        m_state.setCanOpenSettings(false);
    }
}

void OnboardingController::setTrustExpanded(bool value)
{
    if (m_state.trustExpanded() == value)
        return;
    m_state.setTrustExpanded(value);
    resizePinned();
}

// The event loop.

void OnboardingController::send(const GrantEvent& event, const std::optional<QRectF>& settingsFrame)
{
    const GrantStep before = m_flow.step;
    const QList<GrantEffect> effects = m_flow.handle(event);
    if (!(before == m_flow.step && effects.isEmpty()))
        m_services.log.info(grant, [&] {
            return event.logLabel() + QStringLiteral(": ") + before.text() + QStringLiteral(" -> ") + m_flow.step.text()
                + QStringLiteral(" [") + logLabels(effects) + u']';
        });
    run(effects, settingsFrame);
}

void OnboardingController::run(const QList<GrantEffect>& effects, const std::optional<QRectF>& settingsFrame)
{
    for (const GrantEffect& effect : effects) {
        switch (effect.kind) {
        case X::relaunch:
            relaunch(effect.destination);
            break;
        case X::narrator:
            narrate(effect.phase, effect.front);
            break;
        case X::move:
            m_operationInFlight = true;
            startMove();
            break;
        case X::reset:
            m_operationInFlight = true;
            startReset();
            break;
        case X::prompt: {
            QPointer<OnboardingController> self(this);
            const int askedIn = m_flowRun;
            m_services.system.prompt([self, askedIn](bool accepted) {
                if (self)
                    self->promptFinished(accepted, askedIn);
            });
            break;
        }
        case X::openPane:
            openPaneEffect();
            break;
        case X::showGuide:
            showGuide(settingsFrame);
            break;
        case X::hideGuide:
            hideGuide();
            break;
        case X::confirmGuide:
            m_guideState.setConfirmed(true);
            break;
        case X::announceGranted:
            announceGranted();
            break;
        case X::hideNarrator:
            releaseWindow();
            break;
        case X::startPolling:
            m_services.trust.setPolling(true, Owner::flow);
            break;
        case X::stopPolling:
            m_services.trust.setPolling(false, Owner::flow);
            break;
        case X::scheduleConfirmLinger:
            scheduleConfirmLinger();
            break;
        }
    }
    syncTicking();
}

void OnboardingController::promptFinished(bool accepted, int askedIn)
{
    if (accepted)
        return;
    if (askedIn != m_flowRun) {
        m_services.log.info(
            grant, [] { return QStringLiteral("refused request dropped: the run that asked was cancelled"); });
        return;
    }
    m_services.log.warn(grant, QStringLiteral("the session refused to switch accessibility on"));
    setOpenSettingsFailed(true);
}

void OnboardingController::openPaneEffect()
{
    const bool opened = m_services.system.openPane();
    if (!opened)
        m_services.log.warn(grant, QStringLiteral("no accessibility switch to open: showing how to switch it on"));
    setOpenSettingsFailed(!opened);
}

void OnboardingController::syncTicking()
{
    const bool wanted = m_flow.step.isWaiting() || m_flow.step.kind == GrantStep::Kind::guiding;
    if (wanted && !m_tick.isActive()) {
        m_tracker = {};
        m_tick = m_services.scheduler.repeatEvery(tickInterval, this, [this] { tick(); });
    } else if (!wanted && m_tick.isActive()) {
        m_tick = {};
    }
}

void OnboardingController::tick()
{
    AccessibilityGrantSystem& system = m_services.system;
    const bool running = system.settingsIsRunning();
    const bool frontmost = running && system.settingsIsFrontmost();
    const std::optional<QRectF> frame = frontmost ? system.settingsWindowFrame() : std::nullopt;
    for (const GrantEvent& event : m_tracker.observe(running, frontmost, frame))
        send(event, frame);
    if (m_flow.step.kind == GrantStep::Kind::guiding && m_guidePanel && m_services.presenter.isVisible(*m_guidePanel)) {
        const QRectF placed = AccessibilityGuideLayout::frame(frame, system.screenVisibleFrames());
        if (placed != m_services.presenter.frame(*m_guidePanel))
            m_services.presenter.setFrame(*m_guidePanel, placed, 1);
    }
}

void OnboardingController::startMove()
{
    QPointer<OnboardingController> self(this);
    const int askedIn = m_flowRun;
    DebugLog* log = &m_services.log;
    m_services.system.moveToApplications([self, askedIn, log](MoveOutcome outcome) {
        if (outcome.kind == MoveOutcome::Kind::moved)
            log->info(grant, [] { return QStringLiteral("move done"); });
        else
            log->warn(grant, QStringLiteral("move failed: ") + moveFailureName(outcome.failure));
        if (self)
            self->finishOperation(GrantEvent::moveFinished(outcome), askedIn);
    });
}

void OnboardingController::startReset()
{
    QPointer<OnboardingController> self(this);
    const int askedIn = m_flowRun;
    DebugLog* log = &m_services.log;
    m_services.system.resetEntry([self, askedIn, log](int status) {
        log->info(grant, [status] { return QStringLiteral("reset status=%1").arg(status); });
        if (self)
            self->finishOperation(GrantEvent::resetFinished(status), askedIn);
    });
}

void OnboardingController::finishOperation(const GrantEvent& event, int askedIn)
{
    m_operationInFlight = false;
    if (askedIn != m_flowRun) {
        m_services.log.info(
            grant, [&] { return event.logLabel() + QStringLiteral(" dropped: the run that asked was cancelled"); });
        return;
    }
    // The check stands for a reset on this desktop: a failure means the accessibility service did
    // not answer, and the fallback names it instead of the command.
    if (event.kind == GrantEvent::Kind::resetFinished)
        m_state.setServiceMissing(event.status != 0);
    send(event);
    recheckTrustAfterFailedReset(event);
}

void OnboardingController::recheckTrustAfterFailedReset(const GrantEvent& event)
{
    if (event.kind != GrantEvent::Kind::resetFinished || event.status == 0 || m_flow.step != GrantStep::waiting(false))
        return;
    m_services.trust.check();
    if (m_services.trust.isTrusted())
        send(GrantEvent::trustChanged(true));
}

void OnboardingController::showGuide(const std::optional<QRectF>& settingsFrame)
{
    ensureGuidePanel();
    const QRectF placed = AccessibilityGuideLayout::frame(settingsFrame, m_services.system.screenVisibleFrames());
    if (placed != m_services.presenter.frame(*m_guidePanel))
        m_services.presenter.setFrame(*m_guidePanel, placed, 1);
    m_services.presenter.showWithoutFocus(*m_guidePanel);
}

void OnboardingController::hideGuide()
{
    if (!m_guidePanel)
        return;
    if (m_services.presenter.isVisible(*m_guidePanel))
        m_services.presenter.hide(*m_guidePanel);
}

void OnboardingController::ensureGuidePanel()
{
    if (m_guidePanel)
        return;
    QPointer<OnboardingController> self(this);
    auto* panel = new AccessibilityGuidePanel(m_guideState, m_services.fonts);
    panel->onClose = [self] {
        if (self)
            self->send(GrantEvent::of(GrantEvent::Kind::guideClosed));
    };
    m_guidePanel = panel;
}

void OnboardingController::scheduleConfirmLinger()
{
    m_linger = m_services.scheduler.runAfter(confirmLinger, this, [this] {
        m_linger = {};
        send(GrantEvent::of(GrantEvent::Kind::confirmLingerElapsed));
    });
}

void OnboardingController::trustDidChange()
{
    const bool trusted = m_services.trust.isTrusted();
    m_services.log.debug(onboarding, [&] {
        return QStringLiteral("trust changed trusted=") + boolText(trusted) + QStringLiteral(" step=")
            + m_flow.step.text() + QStringLiteral(" shown=") + boolText(m_isShown) + QStringLiteral(" heldAtShow=")
            + boolText(m_trustedWhenShown) + QStringLiteral(" alreadyGranted=") + boolText(m_state.granted());
    });
    if (m_flow.step != GrantStep::idle()) {
        send(GrantEvent::trustChanged(trusted));
        return;
    }
    if (m_isShown && trusted && !m_trustedWhenShown && !m_state.granted()) {
        announceGranted();
        narrate(OnboardingPhase::allSet(), false);
    }
}

void OnboardingController::relaunch(const QString& destination)
{
    m_services.settings.setContinueGrantAfterMove(true);
    const AppLocation location = m_services.system.location();
    m_services.system.relaunch(destination, location.needsMove() ? location.volume : std::nullopt);
    m_relaunchWork = m_services.scheduler.runAfter(relaunchGrace, this, [this] { relaunchDidNotQuit(); });
}

void OnboardingController::relaunchDidNotQuit()
{
    m_relaunchWork = {};
    m_services.log.warn(grant, QStringLiteral("still running after the relaunch grace: the move counts as failed"));
    m_services.settings.setContinueGrantAfterMove(false);
    narrate(OnboardingPhase::move(MoveFailure::copyFailed), false);
}

void OnboardingController::announceGranted()
{
    m_services.trust.setPolling(false, Owner::onboarding);
    m_state.setPermissionHeld(true);
    m_state.setGranted(true);
    m_lastAnnouncement = announcement;
    if (m_window)
        m_window->announce(announcement, m_services.announcer);
    m_services.log.info(onboarding, [] { return QStringLiteral("granted"); });
}

// The window side.

OnboardingWindow& OnboardingController::ensureWindow()
{
    if (m_window)
        return *m_window;
    const QStringList chord = m_services.magicChord ? m_services.magicChord() : QStringList();
    if (m_keptWindow) {
        m_window = m_keptWindow;
        m_keptWindow = nullptr;
        m_window->ensureContent(chord);
        measure();
        return *m_window;
    }
    QPointer<OnboardingController> self(this);
    const auto weakly = [self](void (OnboardingController::*member)()) {
        return [self, member] {
            if (self)
                (self.data()->*member)();
        };
    };
    OnboardingActions actions{
        .onAllow = weakly(&OnboardingController::allow),
        .onOpenPane = weakly(&OnboardingController::openPane),
        .onToggleTrustDetail =
            [self] {
                if (self)
                    self->setTrustExpanded(!self->m_state.trustExpanded());
            },
        .onDismiss = weakly(&OnboardingController::dismiss),
    };
    auto* window = new OnboardingWindow(m_state, chord, std::move(actions), m_services.appearance, m_services.fonts);
    window->onCancel = weakly(&OnboardingController::dismiss);
    m_window = window;
    measure();
    return *window;
}

void OnboardingController::releaseWindow()
{
    if (!m_window)
        return;
    OnboardingWindow* window = m_window;
    m_services.presenter.hide(*window);
    m_window = nullptr;
    window->dropContent();
    m_keptWindow = window;
}

void OnboardingController::measure()
{
    m_baseHeight = OnboardingGeometry::baseHeight(m_window->fittingHeight(), pinnedGrowth());
}

std::optional<QRectF> OnboardingController::visibleArea() const
{
    if (m_services.screens)
        if (auto screen = m_services.screens->mainScreen())
            return screen->visibleFrame;
    return std::nullopt;
}

QRectF OnboardingController::centredFrame() const
{
    return Layout::fittedFrame(QSizeF(OnboardingGeometry::windowWidth, m_baseHeight + pinnedGrowth()), visibleArea());
}

void OnboardingController::presentFirst(bool takesKeyboard)
{
    OnboardingWindow& window = ensureWindow();
    measure();
    m_isShown = true;
    const QRectF frame = centredFrame();
    QRectF start = frame;
    if (!m_state.display().reduceMotion)
        start.translate(0, -OnboardingGeometry::openingRise);
    WindowPresenter& presenter = m_services.presenter;
    presenter.setFrame(window, start, 0);
    if (takesKeyboard) {
        presenter.activateApp();
        presenter.showActivated(window);
    } else {
        presenter.showWithoutFocus(window);
    }
    presenter.animateSlide(window, frame, 1, resizeDuration, AnimationCurve::easeOut);
    window.announceHeadline(m_services.announcer, takesKeyboard);
}

void OnboardingController::represent(bool takesKeyboard)
{
    OnboardingWindow& window = ensureWindow();
    WindowPresenter& presenter = m_services.presenter;
    presenter.setFrame(window, centredFrame(), 1);
    if (takesKeyboard) {
        presenter.activateApp();
        presenter.showActivated(window);
    } else {
        presenter.showWithoutFocus(window);
    }
}

void OnboardingController::narrate(const OnboardingPhase& phase, bool front)
{
    if (front) {
        m_state.setPhase(phase);
        if (phase.kind == OnboardingPhase::Kind::allSet)
            m_state.setOpenSettingsFailed(false);
        if (m_isShown)
            represent();
        return;
    }
    if (m_state.phase() == phase)
        return;
    m_state.setPhase(phase);
    if (phase.kind == OnboardingPhase::Kind::allSet)
        m_state.setOpenSettingsFailed(false);
    resizePinned();
}

void OnboardingController::setOpenSettingsFailed(bool value)
{
    if (m_state.openSettingsFailed() == value)
        return;
    m_state.setOpenSettingsFailed(value);
    resizePinned();
}

void OnboardingController::resizePinned()
{
    if (!m_window || !m_isShown)
        return;
    WindowPresenter& presenter = m_services.presenter;
    const QRectF current = presenter.frame(*m_window);
    double height = m_baseHeight + pinnedGrowth();
    // Model coordinates grow upwards: the top edge is y + height and stays where it is, unless the
    // window would then run off the bottom of the screen; it is never taller than the screen.
    double bottom = current.y() + current.height() - height;
    if (const auto area = visibleArea()) {
        height = std::min(height, area->height());
        bottom = std::max(current.y() + current.height() - height, area->y());
    }
    const QRectF frame(current.x(), bottom, current.width(), height);
    if (m_state.display().reduceMotion)
        presenter.setFrame(*m_window, frame, 1);
    else
        presenter.animateSlide(*m_window, frame, 1, resizeDuration, AnimationCurve::easeOut);
}

OnboardingPhase OnboardingController::openingPhase()
{
    if (m_trustedWhenShown)
        return OnboardingPhase::explain();
    if (m_services.system.location().needsMove() && !m_resumedAfterMove)
        return OnboardingPhase::move();
    return OnboardingPhase::explain();
}

void OnboardingController::installDisplayObserver()
{
    if (m_displayObserver || !m_services.appearance)
        return;
    m_displayObserver = connect(m_services.appearance, &Appearance::changed, this, [this] {
        m_state.setDisplay(OnboardingDisplayOptions::current(m_services.appearance));
        m_guideState.setReduceMotion(m_state.display().reduceMotion);
    });
}

} // namespace gloamer
