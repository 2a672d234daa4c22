#include "FieldWorld.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace gloamer;
using namespace gloamer::test;
using namespace std::chrono_literals;

TEST(FieldFollowing, ReportsEachBurstOnce150msAfterItsLastChange)
{
    FieldWorld world;
    const FieldNode a = world.textField(world.window);
    const FieldNode b = world.textField(world.window);
    const FieldNode c = world.textField(world.window);
    QSignalSpy reports(&world.source, &FocusedFieldSource::focusChanged);
    world.source.startFollowing();
    world.source.startFollowing(); // a second start changes nothing

    world.ax.focus(a);
    world.scheduler.advance(40);
    world.ax.focus(b);
    world.scheduler.advance(40);
    world.ax.focus(c);
    world.scheduler.advance(149);
    EXPECT_EQ(reports.count(), 0);
    world.scheduler.advance(1);
    EXPECT_EQ(reports.count(), 1);

    // An application switch counts as a change even when the new application sends no focus event.
    const FieldNode other = world.ax.addApplication(":1.90", 9000, "other");
    Q_UNUSED(other);
    world.frontmost.activate(RunningApplication{QStringLiteral("org.example.other"), "Other", 9000, 0x600001});
    world.scheduler.advance(150);
    EXPECT_EQ(reports.count(), 2);
    ASSERT_TRUE(world.source.frontmost());
    EXPECT_EQ(world.source.frontmost()->accessible.busName, QStringLiteral(":1.90"));

    // Stopping while a report is pending drops it.
    world.ax.focus(a);
    world.source.stopFollowing();
    world.scheduler.advance(1000);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_FALSE(world.ax.isListening());
}

// Closing the window the focus was in sends the keyboard back to the desktop with no accessibility
// event: the window is watched from the report on, and its closing is reported as a focus change.
TEST(FieldFollowing, ReportsTheWatchedWindowClosing)
{
    FieldWorld world;
    const FieldNode a = world.textField(world.window);
    QSignalSpy reports(&world.source, &FocusedFieldSource::focusChanged);
    world.source.startFollowing();
    world.ax.focus(a);
    world.scheduler.advance(150);
    ASSERT_EQ(reports.count(), 1);
    const auto front = world.frontmost.frontmost();
    ASSERT_TRUE(front);
    ASSERT_NE(front->window, 0u);
    EXPECT_EQ(world.frontmost.watchedWindow(), front->window);

    world.frontmost.closeWindow(front->window);
    world.scheduler.advance(149);
    EXPECT_EQ(reports.count(), 1);
    world.scheduler.advance(1);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_FALSE(world.source.currentField());
    EXPECT_EQ(world.frontmost.watchedWindow(), 0u);

    // Not followed any more: nothing is watched.
    world.ax.focus(a);
    world.frontmost.activate(front);
    world.scheduler.advance(150);
    world.source.stopFollowing();
    EXPECT_EQ(world.frontmost.watchedWindow(), 0u);
}

TEST(FieldFollowing, IgnoresTheProgramsOwnWindows)
{
    FieldWorld world;
    const FieldNode own = world.ax.addApplication(":1.2", 1, "gloamer");
    const FieldNode search = world.textField(own);
    QSignalSpy reports(&world.source, &FocusedFieldSource::focusChanged);
    world.source.startFollowing();
    world.ax.focus(search);
    world.scheduler.advance(500);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(world.ax.readsOfApplication(":1.2"), 0);
}

TEST(FieldValueObserver, ReportsEveryChangeUntilStoppedOrFocusLeaves)
{
    FieldWorld world;
    const FieldNode field = world.textField(world.window);
    const FieldNode next = world.textField(world.window);
    QSignalSpy changes(&world.source, &FocusedFieldSource::valueChanged);
    world.source.startFollowing();
    world.ax.focus(field);

    world.source.observeValue(field);
    EXPECT_EQ(world.ax.watchedBus(), FieldWorld::formBus);
    world.ax.type(field, "a");
    world.ax.type(field, "ab");
    world.ax.type(field, "abc");
    world.ax.type(next, "elsewhere");
    EXPECT_EQ(changes.count(), 3);

    // Focus leaving the field ends the application's value events: the next field may be a password.
    world.ax.focus(next);
    EXPECT_TRUE(world.ax.watchedBus().isEmpty());

    world.source.observeValue(field);
    world.source.stopObservingValue();
    world.ax.type(field, "abcd");
    EXPECT_EQ(changes.count(), 3);
    EXPECT_FALSE(world.source.observedValueNode());
}

TEST(FieldValueObserver, AGoneApplicationLeavesNothingWatched)
{
    FieldWorld world;
    const FieldNode field = world.textField(world.window);
    world.source.observeValue(field);
    world.source.observeValue(FieldNode{":1.404", "/n1"});
    EXPECT_TRUE(world.ax.watchedBus().isEmpty());
    EXPECT_FALSE(world.source.observedValueNode());
    QSignalSpy changes(&world.source, &FocusedFieldSource::valueChanged);
    world.ax.type(field, "x");
    EXPECT_EQ(changes.count(), 0);
}
