#include <gtest/gtest.h>

#include "AppTestWorld.h"
#include "app/AppDelegate.h"
#include "app/ClipboardModule.h"
#include "app/NotchDriving.h"
#include "capture/Paster.h"
#include "fields/FocusedFieldSource.h"
#include "notch/BubblePanel.h"
#include "notch/NotchIslandView.h"
#include "notch/NotchKeyWatcher.h"
#include "notch/NotchSuggestionController.h"
#include "notch/NotchTypingFilter.h"
#include "platform/AccessibilityNames.h"
#include "platform/sim/SimulatedKeySender.h"
#include "stores/SettingsStore.h"
#include "suggestions/SuggestionStore.h"

using namespace gloamer;

namespace {

// A form with two fields over the simulated accessibility tree; the island follows focus.
class NotchDrivingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearDataDirectory();
        app = sim.accessibility.addApplication(QStringLiteral(":1.41"), 4100, QStringLiteral("form"));
        window = sim.accessibility.addNode(app, {{AX::role, AX::window}, {AX::title, QStringLiteral("Form")}});
        name = sim.accessibility.addNode(window, {{AX::role, AX::textField}, {AX::title, QStringLiteral("Name")}});
        other = sim.accessibility.addNode(window, {{AX::role, AX::textField}, {AX::title, QStringLiteral("Other")}});
        // Empty fields hold an empty text (a node without any reads as "no value").
        sim.accessibility.type(name, QString());
        sim.accessibility.type(other, QString());
        sim.accessibility.activateWindow(window);
        sim.frontmost.activate(
            RunningApplication{QStringLiteral("org.example.form"), QStringLiteral("Form"), 4100, 0x400001});
        delegate = std::make_unique<AppDelegate>(sim.environment());
        delegate->launch();
        module = delegate->clipboardModule();
        ASSERT_TRUE(module->notchDriving());
    }
    void focus(const FieldNode& node)
    {
        sim.accessibility.focus(node);
        sim.scheduler.advance(FocusedFieldSource::debounceInterval);
        sim.scheduler.runDue(); // the island grows on the next turn
    }
    void remember(const FieldNode& node, const QStringList& values)
    {
        focus(node);
        const auto field = module->fields()->currentField();
        ASSERT_TRUE(field);
        for (const QString& value : values)
            delegate->suggestionStore().record(field->context, value, LearnSource::Explicit);
    }
    NotchSuggestionController& island() { return *module->island(); }

    test::TestEnvironment sim;
    FieldNode app, window, name, other;
    std::unique_ptr<AppDelegate> delegate;
    ClipboardModule* module = nullptr;
};

// The island's window is built a moment after launch, so the first showing does not wait for it; it
// stays hidden until a field asks for it.
TEST_F(NotchDrivingTest, TheIslandIsPreparedHiddenAMomentAfterLaunch)
{
    EXPECT_EQ(island().panel(), nullptr);
    sim.scheduler.advance(NotchDriving::prepareDelay);
    ASSERT_NE(island().panel(), nullptr);
    EXPECT_NE(island().panel()->view(), nullptr);
    EXPECT_FALSE(island().isVisible());
    EXPECT_FALSE(sim.windows.isVisible(*island().panel()));

    remember(name, {QStringLiteral("Johnson"), QStringLiteral("Jolene")});
    focus(other);
    NotchIslandView* prepared = island().panel()->view();
    focus(name);
    EXPECT_TRUE(island().isVisible());
    EXPECT_EQ(island().panel()->view(), prepared);
}

TEST_F(NotchDrivingTest, TheIslandFollowsFocusAndKeepsItsWatchersOnTheSameField)
{
    remember(name, {QStringLiteral("Johnson"), QStringLiteral("Jolene")});
    focus(other);
    EXPECT_FALSE(island().isVisible());
    focus(name);
    ASSERT_TRUE(island().isVisible());
    EXPECT_TRUE(island().session().offered); // an empty field with two values
    EXPECT_TRUE(module->notchDriving()->arrowWatcher().isRunning());
    EXPECT_TRUE(module->activitySnapshot(QDateTime::currentDateTimeUtc()).notchSessionActive);

    // Focus events for the same field keep the watchers running.
    focus(name);
    EXPECT_TRUE(module->notchDriving()->arrowWatcher().isRunning());

    // The magic-paste chord is the program's own: it does not end the arrow session.
    sim.keyMonitor.pressKey({9, 768, false});
    EXPECT_TRUE(module->notchDriving()->arrowWatcher().isRunning());

    // Right steps through the values, a letter hands over to typing.
    sim.keyMonitor.pressKey({124, 0, false});
    EXPECT_EQ(island().state().index(), 1);
    sim.accessibility.type(name, QStringLiteral("Jol"));
    sim.keyMonitor.pressKey({37, 0, false});
    EXPECT_FALSE(module->notchDriving()->arrowWatcher().isRunning());
    EXPECT_TRUE(module->notchDriving()->typingWatcher().isRunning());
    sim.scheduler.advance(NotchTypingFilter::settleDelay);
    EXPECT_EQ(island().state().candidates(), QStringList{QStringLiteral("Jolene")});

    focus(other);
    EXPECT_FALSE(island().isVisible());
    EXPECT_FALSE(module->notchDriving()->typingWatcher().isRunning());
}

TEST_F(NotchDrivingTest, AFieldWithTextOrOneValueShowsWithoutArrows)
{
    remember(name, {QStringLiteral("Johnson"), QStringLiteral("Jolene")});
    remember(other, {QStringLiteral("only")});
    sim.accessibility.type(name, QStringLiteral("J"));
    focus(name);
    ASSERT_TRUE(island().isVisible());
    EXPECT_FALSE(island().session().offered);
    focus(other);
    ASSERT_TRUE(island().isVisible());
    EXPECT_FALSE(island().session().offered);
}

TEST_F(NotchDrivingTest, TurningTheToggleOffHidesTheIsland)
{
    remember(name, {QStringLiteral("Johnson")});
    focus(other);
    focus(name);
    ASSERT_TRUE(island().isVisible());
    delegate->settings().setSuggestionBubbleEnabled(false);
    focus(name);
    EXPECT_FALSE(island().isVisible());
}

// The magic-paste chord pastes the island's selection; when the user typed over the offer first, the
// field's text is selected to be replaced. Either way the island lets go of the field.
TEST_F(NotchDrivingTest, TheMagicChordPastesTheIslandsSelection)
{
    struct Case {
        bool typedFirst;
        QString pasted;
    };
    const Case cases[] = {{false, QStringLiteral("Jolene")}, {true, QStringLiteral("Jolene")}};
    // Used twice, Johnson comes first; Right steps to Jolene.
    remember(name, {QStringLiteral("Johnson"), QStringLiteral("Johnson"), QStringLiteral("Jolene")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typedFirst);
        sim.accessibility.type(name, QString());
        focus(other);
        focus(name);
        ASSERT_TRUE(island().isVisible());
        ASSERT_TRUE(island().session().offered);
        if (c.typedFirst) {
            sim.accessibility.type(name, QStringLiteral("Jol"));
            sim.keyMonitor.pressKey({37, 0, false});
            sim.scheduler.advance(NotchTypingFilter::settleDelay);
        } else {
            sim.keyMonitor.pressKey({124, 0, false}); // Right
        }
        const qsizetype writesBefore = sim.pasteboard.writes().size();
        const qsizetype chordsBefore = sim.keys.chords().size();
        ASSERT_TRUE(sim.hotKeys.press(9, 768));
        sim.scheduler.advance(std::chrono::seconds(1));
        const auto writes = sim.pasteboard.writes().mid(writesBefore);
        ASSERT_FALSE(writes.isEmpty());
        EXPECT_EQ(writes.front().text(), c.pasted);
        const auto chords = sim.keys.chords().mid(chordsBefore);
        EXPECT_EQ(chords.contains(SyntheticChord::selectAll()), c.typedFirst);
        EXPECT_FALSE(module->notchDriving()->arrowWatcher().isRunning());
        EXPECT_FALSE(module->notchDriving()->typingWatcher().isRunning());
    }
}

// While the island shows for the focused field, the magic chord takes the field from it instead of
// reading the focused field again (the field is only asked whether it still has the focus). Once focus
// moved, even before that change is reported, the field is read anew.
TEST_F(NotchDrivingTest, TheMagicChordTakesTheFieldTheIslandHoldsUntilFocusMoves)
{
    remember(name, {QStringLiteral("Johnson")});
    focus(other);
    focus(name);
    ASSERT_TRUE(island().isVisible());
    sim.accessibility.setError(app, AX::focusedUIElement, AXError::noValue);
    qsizetype writesBefore = sim.pasteboard.writes().size();
    ASSERT_TRUE(sim.hotKeys.press(9, 768));
    sim.scheduler.advance(Paster::magicBeforeKeys);
    const auto writes = sim.pasteboard.writes().mid(writesBefore);
    ASSERT_FALSE(writes.isEmpty());
    EXPECT_EQ(writes.front().text(), QStringLiteral("Johnson"));
    ASSERT_FALSE(sim.keys.chords().isEmpty());
    EXPECT_EQ(sim.keys.chords().back(), SyntheticChord::paste());
    sim.accessibility.clearError(app, AX::focusedUIElement);
    sim.scheduler.advance(std::chrono::seconds(1));

    // Focus goes to a field with nothing remembered; the chord comes before its change is reported.
    focus(other);
    focus(name);
    ASSERT_TRUE(island().isVisible());
    sim.accessibility.focus(other);
    writesBefore = sim.pasteboard.writes().size();
    ASSERT_TRUE(sim.hotKeys.press(9, 768));
    sim.scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(sim.pasteboard.writes().size(), writesBefore);
    EXPECT_FALSE(sim.hotKeys.sentChords().empty()) << "nothing to offer there: the chord goes through";
}

} // namespace
