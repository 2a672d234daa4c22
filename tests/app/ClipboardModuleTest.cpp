#include "AppTestWorld.h"

#include "app/AppDelegate.h"
#include "app/CaptureWiring.h"
#include "app/ClipboardModule.h"
#include "design/Symbols.h"
#include "hotkeys/HotKeyManager.h"
#include "platform/AccessibilityNames.h"
#include "panel/ClipboardView.h"
#include "panel/ClipboardViewModel.h"
#include "panel/HeaderBar.h"
#include "panel/SymbolButton.h"
#include "stores/StoreWriter.h"
#include "app/SuiteContext.h"
#include "fields/ChromiumAccessibility.h"
#include "fields/FocusedFieldSource.h"
#include "stores/ClipStore.h"
#include "stores/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace gloamer {
namespace {

using namespace std::chrono_literals;

using test::NotificationLog;

const QStringList panelNotifications{
    AppNotification::panelWillShow, AppNotification::panelWillHide, AppNotification::panelDidHide};

class ClipboardModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearDataDirectory();
        delegate = std::make_unique<AppDelegate>(sim.environment());
        delegate->launch();
        module = delegate->clipboardModule();
        ASSERT_TRUE(module->isActive());
    }

    bool pressPanelChord() { return sim.hotKeys.press(2, 256); }
    QRectF panelFrame() const { return sim.windows.frame(*module->panel()); }
    bool panelVisible() const { return module->panel() && sim.windows.isVisible(*module->panel()); }

    test::TestEnvironment sim;
    std::unique_ptr<AppDelegate> delegate;
    ClipboardModule* module = nullptr;
};

TEST_F(ClipboardModuleTest, PanelFrameIsAStripAlongTheBottomOfTheWholeScreen)
{
    const auto screen = SimulatedScreens::screen("laptop", QRectF(0, 0, 1512, 982));
    EXPECT_EQ(module->panelFrame(screen), QRectF(12, 8, 1488, 318));
    const auto right = SimulatedScreens::screen("right", QRectF(1512, -100, 1920, 1080));
    EXPECT_EQ(module->panelFrame(right), QRectF(1524, -92, 1896, 318));

    sim.screens.setScreens({});
    EXPECT_EQ(module->panelFrame(std::nullopt), QRectF(12, 8, 1416, 318));
}

// The strip may cover a dock along the bottom, but on a screen shorter than the strip it is cut to the
// visible frame's height and stays below a panel along the top.
TEST_F(ClipboardModuleTest, PanelFrameStaysInsideTheVisibleHeightOfAShortScreen)
{
    struct Case {
        const char* name;
        QRectF frame;
        QRectF visible;
        QRectF expected;
    };
    const Case cases[] = {
        {"dockAlongTheBottom", QRectF(0, 0, 1512, 982), QRectF(0, 40, 1512, 942), QRectF(12, 8, 1488, 318)},
        // 1024 x 600 with a 30-pixel panel along the top, shown at twice the size.
        {"scaledWithATopPanel", QRectF(0, 0, 512, 300), QRectF(0, 0, 512, 285), QRectF(12, 0, 488, 285)},
        {"shortWithABottomPanel", QRectF(0, 0, 512, 300), QRectF(0, 15, 512, 285), QRectF(12, 8, 488, 285)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ScreenInfo screen = SimulatedScreens::screen("short", each.frame);
        screen.visibleFrame = each.visible;
        EXPECT_EQ(module->panelFrame(screen), each.expected);
    }
}

TEST_F(ClipboardModuleTest, TheHotKeySlidesThePanelUpAndAgainDown)
{
    NotificationLog log(sim.notifications, panelNotifications);
    sim.frontmost.activate(RunningApplication{QStringLiteral("org.gnome.Terminal"), "Terminal", 42, 0x1200005});

    ASSERT_TRUE(pressPanelChord());
    EXPECT_TRUE(module->isPanelShown());
    EXPECT_EQ(log.posted, QStringList{AppNotification::panelWillShow});
    EXPECT_EQ(sim.frontmost.rememberedWindow(), 0x1200005u); // focus goes back there before a paste
    EXPECT_EQ(sim.windows.keyWindow(), module->panel());
    const std::vector<WindowCall> shown{WindowCall::shownActivated(), WindowCall::slide(QRectF(12, 8, 1488, 318), 1)};
    EXPECT_EQ(sim.windows.calls(), shown);
    EXPECT_EQ(sim.windows.lastDuration(*module->panel()), 160ms);
    EXPECT_EQ(sim.windows.lastCurve(*module->panel()), AnimationCurve::easeOut);
    sim.windows.finishAnimations();

    pressPanelChord();
    EXPECT_FALSE(module->isPanelShown());
    EXPECT_EQ(panelFrame(), QRectF(12, -4, 1488, 318)); // 12 points lower
    EXPECT_EQ(sim.windows.alpha(*module->panel()), 0);
    EXPECT_TRUE(panelVisible()); // until the slide ends
    EXPECT_EQ(log.posted, (QStringList{AppNotification::panelWillShow, AppNotification::panelWillHide}));
    sim.windows.finishAnimations();
    EXPECT_FALSE(panelVisible());
    EXPECT_EQ(log.posted, panelNotifications);
}

TEST_F(ClipboardModuleTest, TheSlidesRiseAndDropUnlessMotionIsReduced)
{
    // Where the panel stands when a slide begins, and where the slide goes.
    std::vector<std::pair<QRectF, double>> starts;
    auto animate = module->context()->animate;
    module->context()->animate = [&, animate](QWidget& window, const QRectF& frame, double alpha,
                                     Scheduler::Duration duration, AnimationCurve curve, std::function<void()> done) {
        starts.emplace_back(sim.windows.frame(window), sim.windows.alpha(window));
        animate(window, frame, alpha, duration, curve, std::move(done));
    };
    struct Case {
        bool reduceMotion;
        QRectF showStart;
        QRectF hideTarget;
    } cases[] = {{false, QRectF(12, -16, 1488, 318), QRectF(12, -4, 1488, 318)},
        {true, QRectF(12, 8, 1488, 318), QRectF(12, 8, 1488, 318)}};
    for (const auto& c : cases) {
        starts.clear();
        sim.appearance.setReduceMotion(c.reduceMotion);
        module->showPanel(PanelTrigger::hotkey, 0);
        sim.windows.finishAnimations();
        module->hidePanel();
        EXPECT_EQ(panelFrame(), c.hideTarget) << c.reduceMotion;
        EXPECT_EQ(sim.windows.lastDuration(*module->panel()), 120ms);
        EXPECT_EQ(sim.windows.lastCurve(*module->panel()), AnimationCurve::easeIn);
        sim.windows.finishAnimations();
        ASSERT_EQ(starts.size(), 2u);
        EXPECT_EQ(starts[0], std::make_pair(c.showStart, 0.0)) << c.reduceMotion;
        EXPECT_EQ(starts[1].first, QRectF(12, 8, 1488, 318));
    }
}

TEST_F(ClipboardModuleTest, AShowDuringTheHideSlideTakesThePanelBackFromWhereItIs)
{
    NotificationLog log(sim.notifications, panelNotifications);
    module->showPanel(PanelTrigger::hotkey, 0);
    sim.windows.finishAnimations();
    module->hidePanel();
    const QRectF midHide = panelFrame();

    std::optional<QRectF> slideStart;
    auto animate = module->context()->animate;
    module->context()->animate = [&, animate](QWidget& window, const QRectF& frame, double alpha,
                                     Scheduler::Duration duration, AnimationCurve curve, std::function<void()> done) {
        slideStart = sim.windows.frame(window);
        animate(window, frame, alpha, duration, curve, std::move(done));
    };
    module->showPanel(PanelTrigger::hotkey, 0);
    EXPECT_TRUE(module->isPanelShown());
    // Not moved back to the start position: it slides from where the hide left it.
    EXPECT_EQ(slideStart, midHide);
    EXPECT_EQ(sim.windows.calls().back(), WindowCall::slide(QRectF(12, 8, 1488, 318), 1));

    sim.windows.finishAnimations(); // the stale hide completion runs here and must do nothing
    EXPECT_TRUE(panelVisible());
    EXPECT_EQ(log.posted,
        (QStringList{AppNotification::panelWillShow, AppNotification::panelWillHide, AppNotification::panelWillShow}));
}

TEST_F(ClipboardModuleTest, HidingTwiceDoesNothingTheSecondTime)
{
    NotificationLog log(sim.notifications, panelNotifications);
    module->hidePanel(); // never shown
    module->showPanel(PanelTrigger::menu, 0);
    module->hidePanel();
    module->hidePanel();
    EXPECT_EQ(log.posted.count(AppNotification::panelWillHide), 1);
}

TEST_F(ClipboardModuleTest, TheHideForAPasteIsImmediateAndAlwaysPostsBothNotifications)
{
    NotificationLog log(sim.notifications, panelNotifications);
    module->hidePanelForPaste();
    EXPECT_EQ(log.posted, (QStringList{AppNotification::panelWillHide, AppNotification::panelDidHide}));

    module->showPanel(PanelTrigger::hotkey, 0);
    module->hidePanelForPaste();
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(module->isPanelShown());
    sim.windows.finishAnimations();
    EXPECT_FALSE(panelVisible());
}

TEST_F(ClipboardModuleTest, ASaveThatFailedBeforeThePanelWasBuiltIsInItsHeaderAtTheFirstShow)
{
    ASSERT_EQ(module->panel(), nullptr);
    // The history file cannot be written: saves make no missing folder, and the data folder is gone.
    delegate->storeWriter().flush();
    ASSERT_TRUE(QDir(QFileInfo(delegate->store().savePath()).absolutePath()).removeRecursively());
    ClipItem note;
    note.id = QUuid::createUuid();
    note.content = QStringLiteral("copied before the panel was ever shown");
    note.date = QDateTime::currentDateTimeUtc();
    delegate->store().add(note);
    delegate->storeWriter().flush();
    ASSERT_EQ(module->panel(), nullptr);

    ASSERT_TRUE(pressPanelChord());
    auto* view = qobject_cast<ClipboardView*>(module->panel()->content());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->model().saveFailed());
    EXPECT_TRUE(view->header()->saveWarning()->isVisibleTo(module->panel()));
    test::clearDataDirectory(); // made again for the tests after
}

TEST_F(ClipboardModuleTest, EscapeInThePanelHidesIt)
{
    module->showPanel(PanelTrigger::hotkey, 0);
    sim.windows.finishAnimations();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(module->panel(), &escape);
    EXPECT_FALSE(module->isPanelShown());
    sim.windows.finishAnimations();
    EXPECT_FALSE(panelVisible());
}

TEST_F(ClipboardModuleTest, FocusMovingToAnotherApplicationHidesThePanel)
{
    module->showPanel(PanelTrigger::hotkey, 0);
    sim.windows.finishAnimations();
    QEvent deactivated(QEvent::ActivationChange);
    QCoreApplication::sendEvent(module->panel(), &deactivated);
    EXPECT_TRUE(module->isPanelShown()); // decided on the next turn of the event loop
    QCoreApplication::processEvents();
    EXPECT_FALSE(module->isPanelShown());
}

TEST_F(ClipboardModuleTest, OpeningThePanelClosesTheSettingsWindow)
{
    delegate->showSettings();
    ASSERT_TRUE(delegate->isSettingsShown());
    module->showPanel(PanelTrigger::hotkey, 0);
    EXPECT_FALSE(delegate->isSettingsShown());

    // And the settings window sends the panel away in turn.
    delegate->showSettings();
    EXPECT_FALSE(module->isPanelShown());
}

TEST_F(ClipboardModuleTest, OnlyTheHotKeyMenuAndALateReopenShowThePanel)
{
    module->launchFinishedAt = 100.0;
    struct Case {
        PanelTrigger trigger;
        double now;
        bool shows;
    } cases[] = {
        {PanelTrigger::hotkey, 100.0, true},
        {PanelTrigger::menu, 100.0, true},
        {PanelTrigger::reopen, 101.4, false},
        {PanelTrigger::reopen, 101.5, true},
        {PanelTrigger::launch, 500.0, false},
        {PanelTrigger::moduleActivation, 500.0, false},
    };
    for (const auto& c : cases) {
        module->showPanel(c.trigger, c.now);
        EXPECT_EQ(module->isPanelShown(), c.shows) << panelTriggerName(c.trigger).toStdString() << " " << c.now;
        module->hidePanelForPaste();
    }
    module->launchFinishedAt.reset();
    module->showPanel(PanelTrigger::reopen, 1e9);
    EXPECT_FALSE(module->isPanelShown());
}

TEST_F(ClipboardModuleTest, DeactivatingHidesAtOnceAndReactivatingInstallsEverythingOnce)
{
    NotificationLog log(sim.notifications, panelNotifications);
    ASSERT_NE(module->capture(), nullptr);
    EXPECT_TRUE(module->capture()->isInstalled());
    // What the launch left to do on its first turn (reading the installed programs) is done first: only
    // the module's own timers are counted.
    sim.scheduler.runDue();
    const int timersBefore = sim.scheduler.pendingCount();
    module->showPanel(PanelTrigger::hotkey, 0);
    // Counted once the panel's view (which observes the show for as long as it lives) exists.
    const int observersBefore = sim.notifications.observerCount(AppNotification::panelWillShow);
    sim.windows.finishAnimations();
    module->hidePanel(); // a hide slide still running when the module goes off

    delegate->settings().setModuleEnabled(ModuleID::clipboard, false);
    EXPECT_FALSE(module->isActive());
    EXPECT_FALSE(module->isPanelShown());
    EXPECT_FALSE(panelVisible());
    EXPECT_TRUE(sim.hotKeys.registeredChords().empty());
    EXPECT_FALSE(module->capture()->isInstalled());
    const qsizetype clipsBefore = delegate->store().items().size();
    sim.pasteboard.simulateCopyText(QStringLiteral("copied while off"));
    sim.scheduler.runDue();
    EXPECT_EQ(delegate->store().items().size(), clipsBefore); // capture stopped
    sim.windows.finishAnimations();
    EXPECT_EQ(log.posted.count(AppNotification::panelDidHide), 0);
    EXPECT_FALSE(pressPanelChord());

    // Inactive: neither the menu entry nor a direct request shows anything.
    for (auto& item : module->menuItems())
        item.action();
    module->showPanel(PanelTrigger::hotkey, 0);
    EXPECT_FALSE(module->isPanelShown());

    delegate->settings().setModuleEnabled(ModuleID::clipboard, true);
    EXPECT_TRUE(module->isActive());
    EXPECT_EQ(sim.hotKeys.registeredChords().size(), 3u);
    EXPECT_EQ(sim.notifications.observerCount(AppNotification::panelWillShow), observersBefore);
    EXPECT_TRUE(module->capture()->isInstalled());
    EXPECT_EQ(sim.scheduler.pendingCount(), timersBefore);
    pressPanelChord();
    EXPECT_TRUE(module->isPanelShown());
}

TEST_F(ClipboardModuleTest, MenuItemTogglesThePanelAndPanesAreListedInOrder)
{
    auto items = module->menuItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "Show / Hide Clipboard");
    EXPECT_FALSE(items[0].key.has_value());
    EXPECT_NE(items[0].id, module->menuItems()[0].id);
    items[0].action();
    EXPECT_TRUE(module->isPanelShown());
    items[0].action();
    EXPECT_FALSE(module->isPanelShown());

    QStringList ids;
    for (const auto& pane : module->settingsPanes()) {
        ids << pane.id;
        EXPECT_TRUE(Symbols::contains(pane.icon)) << pane.icon.toStdString();
        // The Shortcuts item shows a keyboard: the command-key glyph is another desktop's.
        if (pane.id == u"shortcuts")
            EXPECT_EQ(pane.icon, QStringLiteral("keyboard"));
    }
    EXPECT_EQ(ids, (QStringList{"history", "autofill", "privacy", "shortcuts"}));
}

TEST_F(ClipboardModuleTest, TheHistoryPrunesByTheRetentionSetting)
{
    ClipItem old;
    old.id = QUuid::createUuid();
    old.content = QStringLiteral("ten days old");
    old.date = sim.scheduler.now().addDays(-10);
    delegate->store().add(old);
    ASSERT_EQ(delegate->store().items().size(), 1);

    delegate->settings().setRetentionDays(30);
    delegate->store().pruneExpired(false);
    EXPECT_EQ(delegate->store().items().size(), 1);
    delegate->settings().setRetentionDays(3);
    delegate->store().pruneExpired(false);
    EXPECT_TRUE(delegate->store().items().isEmpty());
}

// A Chromium browser in front when the program starts is asked for its page's tree once the
// accessibility bus answers: until then it sends no focus event from its pages.
TEST(ClipboardModuleChromium, TheBrowserInFrontAtLaunchIsAskedOnceTheBusAnswers)
{
    test::clearDataDirectory();
    test::TestEnvironment sim;
    const QString request = QStringLiteral("AXManualAccessibility");
    const FieldNode app = sim.accessibility.addApplication(QStringLiteral(":1.50"), 5100, QStringLiteral("Chromium"));
    sim.accessibility.activateWindow(
        sim.accessibility.addNode(app, {{AX::role, AX::window}, {AX::title, QStringLiteral("Order form")}}));
    sim.frontmost.activate(RunningApplication{QStringLiteral("chromium"), "Chromium", 5100, 0x1400001});
    sim.accessibility.setAvailable(false);
    AppDelegate delegate(sim.environment());
    delegate.launch();
    ASSERT_TRUE(delegate.clipboardModule()->isActive());

    sim.accessibility.setAvailable(true);
    EXPECT_EQ(sim.accessibility.read(app, request).value, AccessibilityValue(true));
}

// A sandboxed browser (a Flatpak) shows the accessibility bus another pid than its window. What the
// field reader learns of it must go when the window's application quits, so that a later process given
// that id is asked for its page's tree again.
TEST(ClipboardModuleChromium, ASandboxedBrowserIsForgottenWhenItQuits)
{
    test::clearDataDirectory();
    test::TestEnvironment sim;
    const FieldNode app = sim.accessibility.addApplication(QStringLiteral(":1.60"), 12, QStringLiteral("Chromium"));
    const FieldNode window
        = sim.accessibility.addNode(app, {{AX::role, AX::window}, {AX::title, QStringLiteral("Order form")}});
    sim.accessibility.set(window, AX::frame, QRect(10, 20, 800, 600));
    const FieldNode field
        = sim.accessibility.addNode(window, {{AX::role, AX::textField}, {AX::title, QStringLiteral("Name")}});
    const RunningApplication browser{QStringLiteral("org.chromium.Chromium"), "Chromium", 9999, 0x1600001};
    sim.frontmost.setWindowFacts(browser.window, {QStringLiteral("Order form"), QRect(10, 20, 800, 600)});
    AppDelegate delegate(sim.environment());
    delegate.launch();
    ClipboardModule* module = delegate.clipboardModule();
    ASSERT_TRUE(module->isActive());
    sim.accessibility.activateWindow(window);
    sim.accessibility.focus(field);
    sim.frontmost.activate(browser);
    ASSERT_TRUE(module->fields()->currentField());
    ASSERT_FALSE(module->chromium()->confirmedPids().isEmpty());

    sim.frontmost.terminate(browser);
    EXPECT_TRUE(module->chromium()->confirmedPids().isEmpty());
    EXPECT_TRUE(module->chromium()->shouldRequest(browser.pid));
}

} // namespace
} // namespace gloamer
