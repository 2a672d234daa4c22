#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "AppTestWorld.h"
#include "app/AppDelegate.h"
#include "app/ClipboardModule.h"
#include "app/FillAllDriving.h"
#include "fields/FocusedFieldSource.h"
#include "fields/FormFiller.h"
#include "notch/FillAllController.h"
#include "notch/NotchSuggestionController.h"
#include "onboarding/OnboardingController.h"
#include "platform/AccessibilityNames.h"
#include "app/PasswordManagerWatch.h"
#include "stores/SettingsStore.h"
#include "suggestions/SuggestionStore.h"
#include "support/LogCapture.h"

using namespace gloamer;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t fillAllKey = 2; // D
constexpr std::uint32_t magicKey = 9; // V
constexpr std::uint32_t commandShift = 768;

// A form of three fields in another application over the simulated tree, with values remembered for
// two of them; the chord, the preview's keys and the fill go through the real module.
class FillAllDrivingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearDataDirectory();
        DebugLog::shared().setVerboseGate([] { return true; });
        app = sim.accessibility.addApplication(QStringLiteral(":1.51"), 5100, QStringLiteral("form"));
        window = sim.accessibility.addNode(app, {{AX::role, AX::window}, {AX::title, QStringLiteral("Form")}});
        name = field(QStringLiteral("Name"));
        phone = field(QStringLiteral("Phone"));
        city = field(QStringLiteral("City"));
        sim.accessibility.activateWindow(window);
        sim.frontmost.activate(form);
        delegate = std::make_unique<AppDelegate>(sim.environment());
        delegate->launch();
        module = delegate->clipboardModule();
        ASSERT_TRUE(module->fillAllDriving());
        remember(name, QStringLiteral("Ada"));
        remember(phone, QStringLiteral("+1 (415) 555-0132"));
        sim.accessibility.focus(name);
        sim.scheduler.advance(FocusedFieldSource::debounceInterval);
    }
    void TearDown() override { DebugLog::shared().setVerboseGate(&DebugLog::standardGate); }

    FieldNode field(const QString& title)
    {
        const FieldNode node = sim.accessibility.addNode(window, {{AX::role, AX::textField}, {AX::title, title}});
        sim.accessibility.type(node, QString());
        return node;
    }
    void remember(const FieldNode& node, const QString& value)
    {
        sim.accessibility.focus(node);
        const auto current = module->fields()->currentField();
        ASSERT_TRUE(current);
        delegate->suggestionStore().record(current->context, value, LearnSource::Explicit);
    }
    QString valueOf(const FieldNode& node) { return sim.accessibility.read(node, AX::value).string().value_or(""); }
    // The chord, then the turn on which the window is examined.
    void pressFillAll()
    {
        sim.hotKeys.press(fillAllKey, commandShift);
        sim.scheduler.runDue();
    }
    void key(Qt::Key code)
    {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        controller().handleKey(&event);
    }
    FillAllController& controller() { return *module->fillAll(); }
    FillAllState& state() { return controller().state(); }
    RunningApplication ownWindow() const
    {
        return RunningApplication{
            QStringLiteral("com.brackenloft.gloamer"), QStringLiteral("Gloamer"), sim.frontmost.ownPid(), 0x900001};
    }

    test::TestEnvironment sim;
    const RunningApplication form{QStringLiteral("org.example.form"), QStringLiteral("Form"), 5100, 0x500001};
    FieldNode app, window, name, phone, city;
    std::unique_ptr<AppDelegate> delegate;
    ClipboardModule* module = nullptr;
};

TEST_F(FillAllDrivingTest, TheChordPreviewsFillsTheConfirmedRowsAndCloses)
{
    sim.scheduler.runDue();
    ASSERT_TRUE(module->island()->isVisible()); // Name is focused and has a value
    test::LogCapture log;
    sim.hotKeys.press(fillAllKey, commandShift);
    EXPECT_FALSE(module->island()->isVisible());
    sim.hotKeys.press(fillAllKey, commandShift); // before the window was examined
    EXPECT_TRUE(log.messages().contains(QStringLiteral("ignored: an enumeration is already running")));
    EXPECT_FALSE(controller().isShown());
    sim.scheduler.runDue();
    ASSERT_TRUE(controller().isShown());
    EXPECT_TRUE(module->activitySnapshot(QDateTime::currentDateTimeUtc()).fillAllShown);
    ASSERT_EQ(state().model.rows.size(), 3u);
    EXPECT_EQ(state().model.rows[0].candidates, QStringList{QStringLiteral("Ada")});
    EXPECT_FALSE(state().model.rows[2].enabled); // nothing remembered for City

    sim.pasteboard.simulateCopyText(QStringLiteral("the user's copy"));
    key(Qt::Key_Return);
    ASSERT_EQ(state().phase, FillAllPhase::filling);
    EXPECT_EQ(state().fillingRowID, 0);
    EXPECT_EQ(state().remaining, 1);
    // No other paste while the rows go in.
    sim.hotKeys.press(magicKey, commandShift);
    sim.hotKeys.press(fillAllKey, commandShift);
    EXPECT_TRUE(log.messages().contains(QStringLiteral("hotkey ignored: a Fill All transaction owns the clipboard")));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("ignored: a fill is already running")));

    sim.scheduler.advance(FormFiller::afterFocus + FormFiller::afterPaste);
    EXPECT_EQ(state().fillingRowID, 1);
    EXPECT_EQ(state().remaining, 0);
    sim.scheduler.advance(FormFiller::afterFocus + FormFiller::afterPaste);
    ASSERT_EQ(state().phase, FillAllPhase::result);
    EXPECT_EQ(valueOf(name), QStringLiteral("Ada"));
    EXPECT_FALSE(valueOf(phone).isEmpty());
    EXPECT_EQ(valueOf(city), QString());
    EXPECT_EQ(state().filled, 2);
    EXPECT_EQ(sim.pasteboard.text(), QStringLiteral("the user's copy"));

    sim.scheduler.advance(FillAllController::autoCloseDelay);
    EXPECT_FALSE(controller().isShown());
    EXPECT_FALSE(module->fillAllDriving()->session());
}

// The value written is the remembered one, shaped for its field only while shaping is on.
TEST_F(FillAllDrivingTest, ShapingFollowsTheSetting)
{
    struct Case {
        bool shaping;
        QString written;
    };
    const Case cases[] = {{false, QStringLiteral("+1 (415) 555-0132")}, {true, QStringLiteral("+14155550132")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shaping);
        delegate->settings().setPasteShapingEnabled(c.shaping);
        sim.accessibility.type(phone, QString());
        pressFillAll();
        ASSERT_TRUE(controller().isShown());
        key(Qt::Key_Return);
        sim.scheduler.advance(1s);
        EXPECT_EQ(valueOf(phone), c.written);
        sim.scheduler.advance(FillAllController::autoCloseDelay);
    }
}

// Which application the chord is for: the one the user came from while the clipboard panel holds the
// keyboard; never the program's own settings window.
TEST_F(FillAllDrivingTest, TheFrontApplicationDependsOnWhatHoldsTheKeyboard)
{
    enum class Front { form, panel, settings, own, none };
    struct Case {
        Front front;
        bool previews;
        const char* line;
    };
    const Case cases[] = {
        {Front::form, true, "preview: rows=3 truncated=false"},
        {Front::panel, true, "preview: rows=3 truncated=false"},
        {Front::settings, false, "ignored: Gloamer itself is the frontmost app"},
        {Front::own, false, "ignored: Gloamer itself is the frontmost app"},
        {Front::none, false, "no frontmost app to fill"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        sim.frontmost.activate(form);
        switch (c.front) {
        case Front::form:
            break;
        case Front::panel:
            module->showPanel(PanelTrigger::hotkey, 10);
            sim.frontmost.activate(ownWindow());
            break;
        case Front::settings:
            delegate->showSettings();
            sim.frontmost.activate(ownWindow());
            break;
        case Front::own:
            sim.frontmost.activate(ownWindow());
            break;
        case Front::none:
            sim.frontmost.activate(std::nullopt);
            break;
        }
        test::LogCapture log;
        pressFillAll();
        EXPECT_TRUE(log.messages().contains(QString::fromLatin1(c.line)));
        EXPECT_EQ(controller().isShown(), c.previews);
        if (c.front == Front::panel) {
            EXPECT_FALSE(module->isPanelShown());
        }
        module->hideFillAll();
        delegate->hideSettings();
    }
}

// A Chromium-family browser shows its page only some polls after it was first asked for it: the
// preview waits for the page instead of showing the browser's own controls, and not forever.
TEST_F(FillAllDrivingTest, ABrowserStillBuildingItsPageIsListedOnceThePageIsThere)
{
    struct Case {
        const char* name;
        int buildsAfter; // polls; -1: never
        std::size_t rows;
    };
    const Case cases[] = {{"built after three polls", 3, 1}, {"never built", -1, 0}};
    qint64 pid = 6100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++pid;
        const QString bus = QStringLiteral(":1.%1").arg(pid);
        const FieldNode browser = sim.accessibility.addApplication(bus, pid, QStringLiteral("chromium"));
        const FieldNode browserWindow
            = sim.accessibility.addNode(browser, {{AX::role, AX::window}, {AX::title, QStringLiteral("Shop")}});
        const FieldNode page = sim.accessibility.addNode(browserWindow, {{AX::role, AX::webArea}});
        sim.accessibility.focus(page);
        sim.accessibility.activateWindow(browserWindow);
        sim.frontmost.activate(RunningApplication{QStringLiteral("chromium"), QStringLiteral("Chromium"), pid,
            0x600000 + quint64(pid)});
        pressFillAll();
        EXPECT_FALSE(controller().isShown());
        const int polls = int(FocusedFieldSource::chromiumTreeWait / FocusedFieldSource::chromiumTreePoll);
        for (int poll = 1; poll <= polls && !controller().isShown(); ++poll) {
            if (poll == c.buildsAfter) {
                const FieldNode card = sim.accessibility.addNode(
                    page, {{AX::role, AX::textField}, {AX::title, QStringLiteral("Card holder")}});
                sim.accessibility.type(card, QString());
                sim.accessibility.focus(card);
            }
            sim.scheduler.advance(FocusedFieldSource::chromiumTreePoll);
            // Without a page, the preview comes once the page has had its second.
            EXPECT_EQ(controller().isShown(), (c.buildsAfter > 0 && poll >= c.buildsAfter) || poll == polls)
                << "poll " << poll;
        }
        ASSERT_TRUE(controller().isShown());
        EXPECT_EQ(state().model.rows.size(), c.rows);
        module->hideFillAll();
    }
}

TEST_F(FillAllDrivingTest, AnIgnoredApplicationIsNotExamined)
{
    delegate->settings().setIgnoredApps({IgnoredApp{form.bundleID.value(), form.name}});
    sim.accessibility.resetCounts();
    pressFillAll();
    ASSERT_TRUE(controller().isShown());
    EXPECT_EQ(state().model.outcome, FillAllOutcome::ignoredApp(QStringLiteral("Form")));
    EXPECT_EQ(sim.accessibility.readsOfApplication(QStringLiteral(":1.51")), 0);
}

// A password manager found installed while the program runs, whose windows arrive under the X class
// its desktop entry names rather than its entry's id: nothing is offered in its fields, and Fill All
// reads none of them.
TEST_F(FillAllDrivingTest, APasswordManagerFoundInstalledIsNeitherOfferedNorExamined)
{
    sim.scheduler.runDue();
    ASSERT_TRUE(module->island()->isVisible()); // Name is focused and has a value
    sim.applications.installEntry({.id = QStringLiteral("org.example.Strongroom"),
        .name = QStringLiteral("Strongroom"),
        .genericName = QStringLiteral("Password Manager"),
        .startupWMClass = form.bundleID.value()});
    sim.scheduler.advance(PasswordManagerWatch::settleTime);
    ASSERT_TRUE(delegate->settings().isIgnoredApp(form.bundleID));
    sim.accessibility.focus(phone);
    sim.scheduler.advance(FocusedFieldSource::debounceInterval);
    sim.windows.finishAnimations();
    EXPECT_FALSE(module->island()->isVisible());
    sim.accessibility.resetCounts();
    pressFillAll();
    ASSERT_TRUE(controller().isShown());
    EXPECT_EQ(state().model.outcome, FillAllOutcome::ignoredApp(QStringLiteral("Form")));
    EXPECT_EQ(sim.accessibility.readsOfApplication(QStringLiteral(":1.51")), 0);
}

TEST_F(FillAllDrivingTest, AWindowPastTheFieldCapIsMarkedPartial)
{
    for (int i = 0; i < 40; ++i)
        field(QStringLiteral("Extra %1").arg(i));
    pressFillAll();
    ASSERT_TRUE(controller().isShown());
    EXPECT_TRUE(state().model.truncated);
}

// Choices that point past the fields captured are not written; with none left every row is reported
// not attempted, which keeps the result on screen.
TEST_F(FillAllDrivingTest, StaleChoicesAreNotWritten)
{
    struct Case {
        std::vector<FillAllChoice> choices;
        std::vector<FillRowOutcome> outcomes;
        QString nameAfter;
    };
    const Case cases[] = {
        {{{7, QStringLiteral("x")}, {3, QStringLiteral("y")}},
            {FillRowOutcome::NotAttempted, FillRowOutcome::NotAttempted}, QString()},
        {{{0, QStringLiteral("Ada")}, {9, QStringLiteral("y")}}, {FillRowOutcome::Filled}, QStringLiteral("Ada")},
    };
    for (const Case& c : cases) {
        sim.accessibility.type(name, QString());
        pressFillAll();
        ASSERT_TRUE(controller().isShown());
        controller().beginFilling();
        module->fillAllDriving()->performFillAll(c.choices);
        sim.scheduler.advance(1s);
        ASSERT_EQ(state().phase, FillAllPhase::result);
        std::vector<FillRowOutcome> shown;
        for (const FillAllChoice& choice : c.choices)
            if (state().outcomes.contains(choice.index))
                shown.push_back(state().outcomes.value(choice.index));
        EXPECT_EQ(shown, c.outcomes);
        EXPECT_EQ(valueOf(name), c.nameAfter);
        module->hideFillAll();
    }
}

TEST_F(FillAllDrivingTest, AConfirmationWithoutASessionClosesThePreview)
{
    pressFillAll();
    ASSERT_TRUE(controller().isShown());
    module->fillAllDriving()->deactivate(); // drops the session and the panel
    module->fillAll()->present(FillAllModel::make({}, false), 0.5);
    test::LogCapture log;
    module->fillAllDriving()->performFillAll({{0, QStringLiteral("Ada")}});
    EXPECT_TRUE(
        log.messages().contains(QStringLiteral("confirmed with no session to fill through - closing the preview")));
    EXPECT_FALSE(controller().isShown());
    EXPECT_EQ(valueOf(name), QString());
}

// The preview handed the keyboard back as the fill began; the rows wait for the form's window to have it,
// and a form that never gets it back is reported as left, not typed into.
TEST_F(FillAllDrivingTest, RowsWaitForTheFormToHaveTheKeyboardBack)
{
    struct Case {
        bool formComesBack;
        std::optional<FillAbort> abort;
        QString nameAfter;
    };
    const Case cases[] = {{true, std::nullopt, QStringLiteral("Ada")}, {false, FillAbort::AppSwitched, QString()}};
    for (const Case& c : cases) {
        sim.frontmost.activate(form);
        sim.accessibility.type(name, QString());
        pressFillAll();
        ASSERT_TRUE(controller().isShown());
        sim.frontmost.activate(ownWindow()); // the preview took the keyboard
        key(Qt::Key_Return);
        sim.scheduler.advance(FillAllDriving::focusBackPoll * 2);
        EXPECT_EQ(valueOf(name), QString());
        if (c.formComesBack)
            sim.frontmost.activate(form);
        sim.scheduler.advance(FillAllDriving::focusBackLimit + FormFiller::afterFocus + FormFiller::afterPaste);
        ASSERT_EQ(state().phase, FillAllPhase::result);
        EXPECT_EQ(state().abort, c.abort);
        EXPECT_EQ(valueOf(name), c.nameAfter);
        module->hideFillAll();
    }
}

// Closing the panel under a running fill does not free the clipboard: the filler still holds the user's
// copy until its last row.
TEST_F(FillAllDrivingTest, TheClipboardStaysOwnedUntilTheFillerEnds)
{
    pressFillAll();
    key(Qt::Key_Return);
    ASSERT_EQ(state().phase, FillAllPhase::filling);
    module->hideFillAll();
    EXPECT_TRUE(module->fillAllDriving()->isFilling());
    sim.scheduler.advance(1s);
    EXPECT_FALSE(module->fillAllDriving()->isFilling());
    EXPECT_EQ(state().phase, FillAllPhase::hidden); // the late result is dropped
}

TEST_F(FillAllDrivingTest, WithoutTheGrantTheChordAsksForOnboarding)
{
    sim.trust.setTrusted(false);
    test::LogCapture log;
    pressFillAll();
    EXPECT_TRUE(log.messages().contains(QStringLiteral("no Accessibility grant, showing onboarding")));
    ASSERT_TRUE(delegate->onboarding());
    EXPECT_TRUE(delegate->onboarding()->isShown());
    EXPECT_FALSE(controller().isShown());
    EXPECT_FALSE(controller().isEnumerating());
}

// Every surface that takes the stage closes the preview; so does switching the module off.
TEST_F(FillAllDrivingTest, SurfacesThatTakeTheStageCloseThePreview)
{
    const std::pair<const char*, std::function<void()>> takers[] = {
        {"settings", [this] { delegate->showSettings(); }},
        {"onboarding", [this] { delegate->showOnboarding(); }},
        {"panel", [this] { module->showPanel(PanelTrigger::hotkey, 10); }},
        {"deactivation", [this] { module->deactivate(); }},
    };
    for (const auto& [name, take] : takers) {
        SCOPED_TRACE(name);
        if (!module->isActive())
            module->activate(*module->context());
        delegate->hideSettings();
        sim.frontmost.activate(form);
        pressFillAll();
        ASSERT_TRUE(controller().isShown());
        take();
        EXPECT_FALSE(controller().isShown());
        EXPECT_FALSE(module->fillAllDriving()->session());
    }
}

// The preview lists the fields as they stand on screen when the window's tree runs against it (a
// GTK 3 grid gives its bottom row first); a tree that follows the screen keeps its order. Row ids stay
// the fields' places in the listing, and the fill goes down the screen.
TEST_F(FillAllDrivingTest, ThePreviewListsTheFieldsTopToBottom)
{
    remember(city, QStringLiteral("Paris"));
    struct Case {
        const char* name;
        int nameTop, phoneTop, cityTop;
        std::vector<int> ids;
    } cases[] = {
        {"tree follows the screen", 100, 140, 180, {0, 1, 2}},
        {"tree runs bottom to top", 180, 140, 100, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.accessibility.set(name, AX::frame, QRect(300, c.nameTop, 200, 30));
        sim.accessibility.set(phone, AX::frame, QRect(300, c.phoneTop, 200, 30));
        sim.accessibility.set(city, AX::frame, QRect(300, c.cityTop, 200, 30));
        sim.frontmost.activate(form);
        pressFillAll();
        ASSERT_TRUE(controller().isShown());
        std::vector<int> ids;
        for (const FillAllRow& row : state().model.rows)
            ids.push_back(row.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(state().model.selection, 0);
        key(Qt::Key_Return);
        ASSERT_EQ(state().phase, FillAllPhase::filling);
        EXPECT_EQ(state().fillingRowID, c.ids.front());
        sim.scheduler.advance(10s);
        EXPECT_EQ(valueOf(city), QStringLiteral("Paris"));
        controller().hide();
        for (const FieldNode& node : {name, phone, city})
            sim.accessibility.type(node, QString());
    }
}

// A walk of a slow window hands the main thread back between stretches: work waiting on the event
// loop (painting, the clipboard's requests) runs while the window is still being read.
// A window that answers too slowly to be listed in time, as a browser starved on a busy machine does,
// is listed again a moment later: the preview shows every field once it answers.
TEST_F(FillAllDrivingTest, AWindowTooSlowToListIsListedAgain)
{
    struct Case {
        const char* name;
        int slowListings;
    } cases[] = {{"slow once", 1}, {"slow twice", 2}};
    sim.accessibility.setClock([this](std::chrono::milliseconds spent) { sim.scheduler.advance(spent); });
    for (const Case& c : cases) {
        const QString bus = QStringLiteral(":1.51");
        sim.accessibility.setLatency(bus, 400ms); // the walk runs past its deadline
        pressFillAll();
        EXPECT_FALSE(controller().isShown()) << c.name;
        // The simulated clock spends a slow walk's time inside the turn that walked, then stands where
        // that turn began: the pause is counted from the walk's end.
        const auto walkAndPause = FillAllDriving::slowListingPause + 3s;
        for (int listing = 1; listing < c.slowListings; ++listing)
            sim.scheduler.advance(walkAndPause);
        sim.accessibility.setLatency(bus, 0ms);
        sim.scheduler.advance(walkAndPause);
        ASSERT_TRUE(controller().isShown()) << c.name;
        EXPECT_EQ(state().model.rows.size(), 3u) << c.name;
        EXPECT_FALSE(state().model.truncated) << c.name;
        key(Qt::Key_Escape);
        EXPECT_FALSE(controller().isShown()) << c.name;
    }
}

TEST_F(FillAllDrivingTest, TheWalkOfASlowWindowLetsWaitingWorkRun)
{
    for (int i = 0; i < 5; ++i)
        field(QStringLiteral("Extra %1").arg(i));
    sim.accessibility.setClock([this](std::chrono::milliseconds spent) { sim.scheduler.advance(spent); });
    sim.accessibility.setLatency(QStringLiteral(":1.51"), 10ms);
    sim.hotKeys.press(fillAllKey, commandShift);
    std::optional<int> readsWhenServed;
    QMetaObject::invokeMethod(
        qApp, [&] { readsWhenServed = sim.accessibility.totalReads(); }, Qt::QueuedConnection);
    sim.accessibility.resetCounts();
    sim.scheduler.runDue();
    ASSERT_TRUE(controller().isShown());
    EXPECT_EQ(state().model.rows.size(), 8u);
    ASSERT_TRUE(readsWhenServed) << "the queued work did not run during the walk";
    EXPECT_GT(*readsWhenServed, 0);
    EXPECT_LT(*readsWhenServed, sim.accessibility.totalReads());
}

} // namespace
