#include "OnboardingWorld.h"

#include "onboarding/AccessibilityGuideLayout.h"
#include "onboarding/AccessibilityGuidePanel.h"
#include "onboarding/OnboardingControls.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>

namespace gloamer::test {
namespace {

using Step = GrantStep;

class OnboardingControllerTest : public testing::Test {
protected:
    OnboardingController& c() { return world.controller(); }

    // Allow, and the reset answering `status`.
    void allowThroughReset(int status)
    {
        c().allow();
        ASSERT_EQ(c().step(), Step::clearing());
        ASSERT_TRUE(world.system.finishReset(status));
    }

    OnboardingWorld world;
};

struct LaunchCase {
    const char* name;
    bool lastKnownTrusted;
    bool dismissed;
    bool continueAfterMove;
    bool trusted;
    bool presented;
    bool dismissedAfter;
};

const LaunchCase launchCases[] = {
    {"freshUntrusted", false, false, false, false, true, false},
    {"trusted", false, false, false, true, false, false},
    {"dismissedBefore", false, true, false, false, false, true},
    {"lostSinceLastLaunchClearsTheDismissal", true, true, false, false, true, false},
    {"staleMoveFlagWhileTrusted", true, false, true, true, false, false},
    {"staleMoveFlagSetsNothing", false, true, true, false, false, true},
    {"staleMoveFlagUntrustedShowsTheExplanation", false, false, true, false, true, false},
};

class LaunchDecision : public testing::TestWithParam<LaunchCase> { };

TEST_P(LaunchDecision, PresentsAndRemembers)
{
    const LaunchCase& lc = GetParam();
    OnboardingWorld world;
    world.settings.setLastKnownTrusted(lc.lastKnownTrusted);
    world.settings.setOnboardingDismissed(lc.dismissed);
    world.settings.setContinueGrantAfterMove(lc.continueAfterMove);
    world.trust.setTrusted(lc.trusted);
    world.monitor.check();
    world.system.setLocation({AppLocation::Kind::diskImage, QStringLiteral("/media/image")});

    EXPECT_EQ(world.controller().showAtLaunchIfNeeded(), lc.presented);
    EXPECT_EQ(world.controller().isShown(), lc.presented);
    EXPECT_EQ(world.settings.onboardingDismissed(), lc.dismissedAfter);
    EXPECT_EQ(world.settings.lastKnownTrusted(), lc.trusted);
    EXPECT_FALSE(world.settings.continueGrantAfterMove());
    // Only a click asks for the switch: nothing was reset, requested or moved.
    EXPECT_TRUE(world.system.calls().isEmpty()) << world.system.calls().join(u',').toStdString();
    EXPECT_EQ(world.trust.requests(), 0);
    if (lc.presented && lc.continueAfterMove) {
        EXPECT_EQ(world.controller().state().phase(), OnboardingPhase::explain());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchDecision, testing::ValuesIn(launchCases),
    [](const testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.name); });

TEST_F(OnboardingControllerTest, AProvokedRequestPresentsOncePerLaunch)
{
    EXPECT_TRUE(c().show(OnboardingTrigger::provoked));
    c().dismiss();
    EXPECT_FALSE(c().show(OnboardingTrigger::provoked));
    EXPECT_FALSE(c().isShown());
    EXPECT_TRUE(world.lines(QStringLiteral("onboarding"))
                    .contains(QStringLiteral("provoked ask suppressed: already shown this launch")));
    EXPECT_TRUE(c().show(OnboardingTrigger::always));
}

TEST_F(OnboardingControllerTest, TheWholeRoadFromAllowToAllSet)
{
    c().present();
    ASSERT_TRUE(c().window());
    const QRectF opened = world.presenter.frame(*c().window());
    EXPECT_EQ(opened.height(), c().baseHeight());
    EXPECT_TRUE(world.monitor.isPolling());

    allowThroughReset(0);
    EXPECT_EQ(c().step(), Step::waiting(true));
    EXPECT_EQ(c().state().phase(), OnboardingPhase::waiting(true));
    EXPECT_EQ(world.system.calls(), (QStringList{QStringLiteral("resetEntry"), QStringLiteral("prompt")}));
    EXPECT_TRUE(c().isTicking());
    // The waiting page is 4 points taller; its top edge stays put.
    const QRectF waiting = world.presenter.frame(*c().window());
    EXPECT_EQ(waiting.height(), c().baseHeight() + 4);
    EXPECT_EQ(waiting.y() + waiting.height(), opened.y() + opened.height());

    ASSERT_TRUE(world.system.finishPrompt(true));
    world.trust.setTrusted(true);
    world.scheduler.advance(249);
    EXPECT_EQ(c().step(), Step::waiting(true));
    world.scheduler.advance(1);
    EXPECT_EQ(c().step(), Step::confirming());
    EXPECT_TRUE(c().state().granted());
    EXPECT_TRUE(c().state().permissionHeld());
    EXPECT_FALSE(c().isTicking());
    EXPECT_FALSE(world.monitor.isPolling());
    ASSERT_EQ(world.announcer.announcements().size(), 1);
    EXPECT_EQ(world.announcer.announcements().front().text, OnboardingController::announcement);

    world.scheduler.advance(1199);
    EXPECT_EQ(c().state().phase(), OnboardingPhase::waiting(true));
    world.scheduler.advance(1);
    EXPECT_EQ(c().step(), Step::idle());
    EXPECT_EQ(c().state().phase(), OnboardingPhase::allSet());
    EXPECT_EQ(world.presenter.keyWindow(), c().window());

    EXPECT_EQ(world.lines(QStringLiteral("grant")),
        (QStringList{
            QStringLiteral("trust monitor started trusted=false"),
            QStringLiteral("allow(trusted: false, needsMove: false): idle -> clearing [startPolling, reset]"),
            QStringLiteral("reset status=0"),
            QStringLiteral("resetFinished(status: 0): clearing -> waiting(prompted: true) [narrator(waiting(prompted: "
                           "true), front: false), prompt]"),
            QStringLiteral("trust changed trusted=true"),
            QStringLiteral("trustChanged(true): waiting(prompted: true) -> confirming [announceGranted, stopPolling, "
                           "scheduleConfirmLinger]"),
            QStringLiteral("confirmLingerElapsed: confirming -> idle [hideGuide, narrator(allSet, front: true)]"),
        }));
}

// On a screen shorter than the window, the window takes the visible frame's height (its content
// scrolls) and stays inside it as its pages grow.
TEST_F(OnboardingControllerTest, TheWindowStaysInsideTheVisibleFrameOfASmallScreen)
{
    ScreenInfo small = SimulatedScreens::screen(QStringLiteral("small"), QRectF(0, 0, 756, 491));
    small.visibleFrame = QRectF(0, 0, 756, 461);
    world.screens.setScreens({small});
    c().present();
    ASSERT_TRUE(c().window());
    ASSERT_GT(c().baseHeight(), 461);
    const auto inside = [&](const char* when) {
        const QRectF frame = world.presenter.frame(*c().window());
        EXPECT_TRUE(small.visibleFrame.contains(frame))
            << when << ": " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_EQ(frame.height(), 461) << when;
    };
    inside("opened");
    allowThroughReset(0);
    EXPECT_EQ(c().step(), Step::waiting(true));
    inside("waiting");
    world.system.finishPrompt(false);
    EXPECT_TRUE(c().state().openSettingsFailed());
    inside("refused");
}

TEST_F(OnboardingControllerTest, ARefusedRequestShowsTheCommandUnlessTheSessionWasDismissed)
{
    c().present();
    allowThroughReset(0);
    EXPECT_FALSE(c().state().openSettingsFailed());
    world.system.finishPrompt(false);
    EXPECT_TRUE(c().state().openSettingsFailed());
    EXPECT_FALSE(c().state().serviceMissing());
    EXPECT_EQ(world.presenter.frame(*c().window()).height(), c().baseHeight() + 4 + 42);
    EXPECT_TRUE(world.lines(QStringLiteral("grant"))
                    .contains(QStringLiteral("the session refused to switch accessibility on")));

    c().dismiss();
    c().present();
    allowThroughReset(0);
    const int run = c().flowRun();
    c().dismiss();
    EXPECT_EQ(c().flowRun(), run + 1);
    world.system.finishPrompt(false);
    EXPECT_FALSE(c().state().openSettingsFailed());
}

TEST_F(OnboardingControllerTest, AMissingServiceOpensNothingAndNamesTheService)
{
    c().present();
    world.system.setOpenPaneAnswer(false);
    allowThroughReset(1);
    EXPECT_EQ(c().step(), Step::waiting(false));
    EXPECT_TRUE(c().state().openSettingsFailed());
    EXPECT_TRUE(c().state().serviceMissing());
    EXPECT_EQ(world.trust.requests(), 0);
}

// Each way an attempt can end up waiting, as the window shows it: the line says what is true of the
// switch, and only a link that would show something more is offered.
struct WaitingCase {
    const char* name;
    int resetStatus; // 0: the accessibility bus answered
    std::optional<bool> promptAccepted; // the session's answer to the request, when one was made
    bool clickShowHow; // the user asks how while the request is pending
    const char* prompt;
    bool linkOffered;
    const char* fallback; // "" while hidden
};

const WaitingCase waitingCases[] = {
    {"requestPending", 0, std::nullopt, false, "Switching on accessibility…", true, ""},
    {"sessionRefused", 0, false, false, "The session did not switch accessibility on.", false,
        "In a terminal: gsettings set org.gnome.desktop.interface toolkit-accessibility true"},
    {"askedHowWhilePending", 0, std::nullopt, true, "Switch on accessibility by hand.", false,
        "In a terminal: gsettings set org.gnome.desktop.interface toolkit-accessibility true"},
    {"noService", 1, std::nullopt, false, "This session has no accessibility service.", false,
        "The accessibility service (at-spi2-core) is not running. Install it, then log in again."},
};

class WaitingStates : public OnboardingControllerTest, public testing::WithParamInterface<WaitingCase> { };

TEST_P(WaitingStates, TheWindowSaysWhatIsTrueAndOffersOnlyWhatWorks)
{
    const WaitingCase& w = GetParam();
    c().present();
    world.system.setOpenPaneAnswer(false);
    allowThroughReset(w.resetStatus);
    if (w.promptAccepted)
        world.system.finishPrompt(*w.promptAccepted);
    OnboardingView& view = c().window()->view();
    if (w.clickShowHow) {
        ASSERT_TRUE(view.openSettingsLink()->isVisibleTo(&view));
        view.openSettingsLink()->click();
    }
    EXPECT_EQ(view.promptLine()->text(), QString::fromUtf8(w.prompt));
    EXPECT_EQ(view.openSettingsLink()->isVisibleTo(&view), w.linkOffered);
    EXPECT_EQ(view.fallbackLine()->isVisibleTo(&view) ? view.fallbackLine()->text() : QString(),
        QString::fromUtf8(w.fallback));
}

INSTANTIATE_TEST_SUITE_P(Onboarding, WaitingStates, testing::ValuesIn(waitingCases),
    [](const testing::TestParamInfo<WaitingCase>& info) { return std::string(info.param.name); });

TEST_F(OnboardingControllerTest, AFailedResetWhileTheSwitchIsOnConfirmsAtOnce)
{
    c().present();
    c().allow();
    world.trust.setTrusted(true); // its settle is still pending when the reset answers
    world.system.finishReset(1);
    EXPECT_EQ(c().step(), Step::confirming());
    EXPECT_TRUE(world.system.calls().contains(QStringLiteral("openPane")));
}

TEST_F(OnboardingControllerTest, AllowDuringAResetIsIgnoredAndADroppedResultFreesTheNextAllow)
{
    c().present();
    c().allow();
    c().allow();
    EXPECT_EQ(world.system.pendingResets(), 1);
    EXPECT_TRUE(world.lines(QStringLiteral("grant"))
                    .contains(QStringLiteral("allow ignored: an earlier reset or move is still running")));
    c().dismiss();
    c().present();
    c().allow();
    EXPECT_EQ(world.system.pendingResets(), 1);
    world.system.finishReset(0);
    EXPECT_EQ(c().step(), Step::idle());
    EXPECT_EQ(world.system.pendingPrompts(), 0);
    EXPECT_TRUE(world.lines(QStringLiteral("grant"))
                    .contains(QStringLiteral("resetFinished(status: 0) dropped: the run that asked was cancelled")));
    c().allow();
    EXPECT_EQ(c().step(), Step::clearing());
}

TEST_F(OnboardingControllerTest, TheGuideFollowsTheSettingsWindowAndTenLooksWithoutItEndTheAttempt)
{
    c().present();
    allowThroughReset(0);
    const QRectF settingsFrame(100, 100, 700, 600);
    world.system.setSettings(true, true, settingsFrame);
    world.scheduler.advance(200);
    EXPECT_EQ(c().step(), Step::guiding());
    EXPECT_EQ(c().window(), nullptr);
    ASSERT_TRUE(c().guidePanel());
    EXPECT_TRUE(world.presenter.isVisible(*c().guidePanel()));
    EXPECT_EQ(world.presenter.frame(*c().guidePanel()), QRectF(814, 432, 320, 212));

    world.system.setSettings(true, true, QRectF(200, 100, 700, 600));
    world.scheduler.advance(200);
    EXPECT_EQ(world.presenter.frame(*c().guidePanel()), QRectF(914, 432, 320, 212));

    world.system.setSettings(true, true, std::nullopt);
    world.scheduler.advance(9 * 200);
    EXPECT_EQ(c().step(), Step::guiding());
    world.scheduler.advance(200);
    EXPECT_EQ(c().step(), Step::idle());
    EXPECT_FALSE(world.presenter.isVisible(*c().guidePanel()));
    EXPECT_EQ(c().state().phase(), OnboardingPhase::explain());
    ASSERT_TRUE(c().window());
    EXPECT_EQ(world.presenter.keyWindow(), c().window());
    EXPECT_FALSE(c().isTicking());
}

TEST_F(OnboardingControllerTest, TheGrantWhileGuidingConfirmsTheGuide)
{
    c().present();
    allowThroughReset(0);
    world.system.setSettings(true, true, QRectF(100, 100, 700, 600));
    world.scheduler.advance(200);
    ASSERT_EQ(c().step(), Step::guiding());
    world.trust.setTrusted(true);
    world.scheduler.advance(250);
    EXPECT_TRUE(c().guideState().confirmed());
    world.scheduler.advance(1200);
    EXPECT_EQ(c().state().phase(), OnboardingPhase::allSet());
    EXPECT_FALSE(world.presenter.isVisible(*c().guidePanel()));
}

TEST_F(OnboardingControllerTest, TheGrantArrivingWithoutAnAttemptIsAnnouncedOnce)
{
    c().present();
    world.trust.setTrusted(true);
    world.scheduler.advance(250);
    EXPECT_EQ(c().state().phase(), OnboardingPhase::allSet());
    world.trust.setTrusted(false);
    world.scheduler.advance(250);
    world.trust.setTrusted(true);
    world.scheduler.advance(250);
    EXPECT_EQ(world.announcer.announcements().size(), 1);
}

TEST_F(OnboardingControllerTest, TheMoveRoadOverTheScriptedSystem)
{
    world.system.setLocation({AppLocation::Kind::diskImage, QStringLiteral("/media/Gloamer")});
    c().present();
    EXPECT_EQ(c().state().phase(), OnboardingPhase::move());
    c().allow();
    EXPECT_EQ(c().step(), Step::moving());
    world.system.finishMove(MoveOutcome::moved(QStringLiteral("/opt/Gloamer")));
    EXPECT_EQ(world.system.relaunchedAt(), QStringLiteral("/opt/Gloamer"));
    EXPECT_EQ(world.system.relaunchEjecting(), QStringLiteral("/media/Gloamer"));
    EXPECT_TRUE(world.settings.continueGrantAfterMove());
    world.scheduler.advance(5000);
    EXPECT_FALSE(world.settings.continueGrantAfterMove());
    EXPECT_EQ(c().state().phase(), OnboardingPhase::move(MoveFailure::copyFailed));
}

// While the switch is on, the window's secondary action leads to the desktop's own accessibility
// settings, where it can be turned off again; a desktop without such a page gets no button.
struct DesktopSettingsCase {
    const char* name;
    bool servicesPresent;
    bool pageAtStart;
    bool pageAtClick;
    bool offeredAtStart;
    int opened;
    bool offeredAfterClick;
};

const DesktopSettingsCase desktopSettingsCases[] = {
    {"pageOpens", true, true, true, true, 1, true},
    {"noPageNoButton", true, false, false, false, 0, false},
    {"pageGoneByTheClickHidesTheButton", true, true, false, true, 0, false},
    {"noDesktopServicesNoButton", false, false, false, false, 0, false},
};

class DesktopSettingsAction : public testing::TestWithParam<DesktopSettingsCase> { };

TEST_P(DesktopSettingsAction, OpensTheDesktopsPageOrHides)
{
    const DesktopSettingsCase& dc = GetParam();
    OnboardingWorld world;
    world.desktop.hasAccessibilitySettings = dc.pageAtStart;
    if (!dc.servicesPresent)
        world.withoutDesktopServices();
    world.trust.setTrusted(true);
    world.monitor.check();
    OnboardingController& c = world.controller();
    c.present();
    ASSERT_NE(c.window(), nullptr);
    QAbstractButton* secondary = c.window()->view().secondaryButton();
    EXPECT_EQ(!secondary->isHidden(), dc.offeredAtStart);
    if (dc.offeredAtStart) {
        EXPECT_EQ(secondary->text(), QStringLiteral("Open Accessibility Settings..."));
    }

    world.desktop.hasAccessibilitySettings = dc.pageAtClick;
    if (!secondary->isHidden())
        secondary->click();
    else
        c.openPane();
    EXPECT_EQ(world.desktop.accessibilitySettingsOpened, dc.opened);
    EXPECT_EQ(c.state().canOpenSettings(), dc.offeredAfterClick);
    EXPECT_EQ(!secondary->isHidden(), dc.offeredAfterClick);
    // Outside an attempt nothing reaches the grant system, and the switch is left as it is.
    EXPECT_TRUE(world.system.calls().isEmpty());
    EXPECT_EQ(c.step(), Step::idle());
}

INSTANTIATE_TEST_SUITE_P(Onboarding, DesktopSettingsAction, testing::ValuesIn(desktopSettingsCases),
    [](const testing::TestParamInfo<DesktopSettingsCase>& info) { return std::string(info.param.name); });

TEST_F(OnboardingControllerTest, TheWindowIsKeptBetweenShowingsWithNewContent)
{
    c().present();
    ASSERT_TRUE(c().window());
    OnboardingWindow* first = c().window();
    const WId native = first->winId();
    QPointer<OnboardingView> firstView = &first->view();
    c().setTrustExpanded(true);
    // Dismissed by the content's own button: its view must outlive the click.
    firstView->secondaryButton()->click();
    EXPECT_FALSE(c().isShown());
    EXPECT_EQ(c().window(), nullptr);
    EXPECT_FALSE(first->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstView.isNull());

    c().present();
    ASSERT_EQ(c().window(), first);
    EXPECT_EQ(first->winId(), native);
    EXPECT_TRUE(world.presenter.isVisible(*first));
    ASSERT_TRUE(first->hasContent());
    EXPECT_EQ(first->content(), &first->view());
    EXPECT_FALSE(first->view().trustBlock()->isExpanded());
    EXPECT_EQ(world.presenter.frame(*first).height(), c().baseHeight());
}

TEST_F(OnboardingControllerTest, DismissingMarksOnlyWithoutThePermission)
{
    c().present();
    c().dismiss();
    EXPECT_TRUE(world.settings.onboardingDismissed());
    EXPECT_EQ(c().window(), nullptr);
    EXPECT_FALSE(world.monitor.isPolling());
    const int run = c().flowRun();
    c().dismiss();
    EXPECT_EQ(c().flowRun(), run);
}

// Every text of the window is drawn in the shipped faces, as the design has it: the window's height
// follows its text, so one in the system's font would size the window by the machine's fonts.
TEST_F(OnboardingControllerTest, EveryTextOfTheWindowIsDrawnInTheShippedFaces)
{
    c().present();
    c().setTrustExpanded(true);
    ASSERT_TRUE(c().window());
    QStringList strays;
    for (QWidget* widget : c().window()->findChildren<QWidget*>()) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else
            continue;
        const QString family = QFontInfo(widget->font()).family();
        if (!family.startsWith(QLatin1String("Geist")))
            strays << QStringLiteral("%1 \"%2\" in %3").arg(widget->metaObject()->className(), text, family);
    }
    EXPECT_TRUE(strays.isEmpty()) << strays.join(u'\n').toStdString();
}

TEST_F(OnboardingControllerTest, ReduceMotionOpensWithoutRisingAndResizesAtOnce)
{
    world.appearance.setReduceMotion(true);
    c().present();
    const auto& calls = world.presenter.calls();
    ASSERT_FALSE(calls.empty());
    const QRectF frame = world.presenter.frame(*c().window());
    EXPECT_EQ(calls.back(), WindowCall::slide(frame, 1));
    c().setTrustExpanded(true);
    EXPECT_EQ(world.presenter.frame(*c().window()).height(), frame.height() + 78);
    EXPECT_EQ(world.presenter.calls().back(), WindowCall::slide(frame, 1));
    world.appearance.setReduceMotion(false);
    EXPECT_FALSE(c().state().display().reduceMotion);
    EXPECT_FALSE(c().guideState().reduceMotion());
}

} // namespace
} // namespace gloamer::test
