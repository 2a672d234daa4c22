#include <gtest/gtest.h>

#include "notch/NotchKeyWatcher.h"
#include "notch/NotchTypingFilter.h"
#include "platform/HotKeyRegistrar.h"
#include "platform/sim/SimulatedGlobalKeyMonitor.h"
#include "platform/sim/SimulatedScheduler.h"

using namespace gloamer;

namespace {

using KeyPress = NotchKeyWatcher::KeyPress;
constexpr std::uint16_t kA = 0, kBackspace = 51, kEscape = 53, kLeft = 123, kRight = 124;

// A driver that hands the test the installed handler.
struct ManualDriver {
    std::function<void(const KeyPress&)> handler;
    int installs = 0, removes = 0;
    NotchKeyWatcher::Driver driver()
    {
        return {[this](auto h) -> std::optional<int> {
                    handler = std::move(h);
                    return ++installs;
                },
            [this](int) {
                ++removes;
                handler = nullptr;
            }};
    }
};

struct WatcherCase {
    const char* name;
    NotchKeyWatcher::Mode mode;
    KeyPress press;
    std::vector<int> steps;
    int releases;
    bool stillRunning;
};

class KeyWatching : public ::testing::TestWithParam<WatcherCase> { };

TEST_P(KeyWatching, TurnsPressesIntoStepsAndReleases)
{
    const auto& c = GetParam();
    ManualDriver manual;
    NotchKeyWatcher watcher(manual.driver(), c.mode);
    std::vector<int> steps;
    int releases = 0;
    watcher.onStep = [&](int delta) { steps.push_back(delta); };
    watcher.onRelease = [&] { ++releases; };
    watcher.start();
    watcher.start(); // idempotent
    ASSERT_EQ(manual.installs, 1);
    manual.handler(c.press);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(releases, c.releases);
    EXPECT_EQ(watcher.isRunning(), c.stillRunning);
    EXPECT_EQ(manual.removes, c.stillRunning ? 0 : 1);
}

using Mode = NotchKeyWatcher::Mode;
INSTANTIATE_TEST_SUITE_P(NotchKeyWatcherTest, KeyWatching,
    ::testing::Values(WatcherCase{"ArrowsLeftStepsBack", Mode::arrows, {kLeft, 0, false}, {-1}, 0, true},
        WatcherCase{"ArrowsRightStepsOn", Mode::arrows, {kRight, 0, false}, {1}, 0, true},
        WatcherCase{"ArrowsRepeatIsIgnored", Mode::arrows, {kRight, 0, true}, {}, 0, true},
        WatcherCase{"ArrowsEscapeChangesNothing", Mode::arrows, {kEscape, 0, false}, {}, 0, true},
        WatcherCase{"ArrowsWithSuperRelease", Mode::arrows, {kLeft, CarbonModifier::command, false}, {}, 1, false},
        WatcherCase{"ArrowsLetterReleases", Mode::arrows, {kA, 0, false}, {}, 1, false},
        WatcherCase{"TypingEscapeIsIgnored", Mode::typing, {kEscape, 0, false}, {}, 0, true},
        WatcherCase{"TypingShiftA", Mode::typing, {kA, CarbonModifier::shift, false}, {}, 1, true},
        WatcherCase{"TypingBackspace", Mode::typing, {kBackspace, 0, false}, {}, 1, true},
        WatcherCase{"TypingArrow", Mode::typing, {kLeft, 0, true}, {}, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotchKeyWatcherTest, MonitorDeliversPressesOnlyWhileWatchedAndNotTheProgramsOwnChords)
{
    SimulatedGlobalKeyMonitor monitor;
    const KeyPress magic{9, CarbonModifier::command | CarbonModifier::shift, false};
    NotchKeyWatcher watcher(
        NotchKeyWatcher::monitorDriver(monitor, [&](const KeyPress& press) { return press == magic; }), Mode::typing);
    int releases = 0;
    watcher.onRelease = [&] { ++releases; };

    monitor.pressKey({kA, 0, false});
    EXPECT_EQ(releases, 0);
    watcher.start();
    EXPECT_TRUE(monitor.reportsPresses());
    monitor.pressKey({kA, 0, false});
    monitor.pressKey({magic.keyCode, magic.modifiers, false});
    EXPECT_EQ(releases, 1);
    watcher.stop();
    EXPECT_FALSE(monitor.reportsPresses());
    monitor.pressKey({kA, 0, false});
    EXPECT_EQ(releases, 1);
}

TEST(NotchKeyWatcherTest, TwoWatchersShareTheMonitor)
{
    SimulatedGlobalKeyMonitor monitor;
    NotchKeyWatcher arrows(NotchKeyWatcher::monitorDriver(monitor), Mode::arrows);
    NotchKeyWatcher typing(NotchKeyWatcher::monitorDriver(monitor), Mode::typing);
    arrows.start();
    typing.start();
    arrows.stop();
    EXPECT_TRUE(monitor.reportsPresses());
    typing.stop();
    EXPECT_FALSE(monitor.reportsPresses());
}

TEST(NotchKeyWatcherTest, AMonitorThatCannotListenLeavesTheWatcherStopped)
{
    SimulatedGlobalKeyMonitor monitor;
    monitor.setAvailable(false);
    NotchKeyWatcher watcher(NotchKeyWatcher::monitorDriver(monitor), Mode::arrows);
    watcher.start();
    EXPECT_FALSE(watcher.isRunning());
    monitor.setAvailable(true);
    watcher.start();
    EXPECT_TRUE(watcher.isRunning());
}

class NotchTypingFilterTest : public ::testing::Test {
protected:
    SimulatedScheduler scheduler;
    ValueReadWithFlag nextRead{ValueRead::of(QStringLiteral(" Jo ")), false};
    bool secure = false;
    int reads = 0;
    std::vector<std::pair<QString, FieldEmptiness>> applied;
    QStringList log;
    NotchTypingFilter filter{NotchTypingFilter::Driver{[this](const FieldNode&) {
                                                           ++reads;
                                                           return nextRead;
                                                       },
        [this] { return secure; },
        [this](Scheduler::Duration delay, std::function<void()> action) {
            return scheduler.runAfter(delay, std::move(action));
        },
        [this](const QString& text, FieldEmptiness emptiness) { applied.emplace_back(text, emptiness); },
        [this](const QString& line) { log << line; }}};
    const FieldNode node{QStringLiteral(":1.5"), QStringLiteral("/org/a11y/atspi/accessible/7")};
};

TEST_F(NotchTypingFilterTest, ReadsOnceThreeTenthsAfterTheLastKey)
{
    filter.arm(node, QStringLiteral("Name"), std::nullopt);
    EXPECT_FALSE(filter.isWaiting()); // arming reads nothing
    for (int key = 0; key < 3; ++key) {
        filter.scheduleRead();
        scheduler.advance(100);
    }
    EXPECT_EQ(reads, 0);
    scheduler.advance(199);
    EXPECT_EQ(reads, 0);
    scheduler.advance(1);
    EXPECT_EQ(reads, 1);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], std::make_pair(QStringLiteral("Jo"), FieldEmptiness::hasText));
    EXPECT_EQ(log, QStringList{QStringLiteral("typing read len=2")});
}

TEST_F(NotchTypingFilterTest, SecureInputFailedReadsAndNoValue)
{
    filter.arm(node, std::nullopt, std::nullopt);
    secure = true;
    filter.scheduleRead();
    scheduler.advance(300);
    EXPECT_EQ(reads, 0);
    secure = false;
    nextRead = {ValueRead::failed(), false};
    filter.scheduleRead();
    scheduler.advance(300);
    nextRead = {ValueRead::of(QString()), true};
    filter.scheduleRead();
    scheduler.advance(300);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].second, FieldEmptiness::unknown);
    EXPECT_EQ(log.mid(0, 2),
        (QStringList{QStringLiteral("typing read skipped: secure input"), QStringLiteral("typing read failed")}));
}

TEST_F(NotchTypingFilterTest, EndCancelsThePendingRead)
{
    filter.arm(node, std::nullopt, std::nullopt);
    filter.scheduleRead();
    filter.end();
    scheduler.advance(1000);
    EXPECT_EQ(reads, 0);
    EXPECT_FALSE(filter.node());
}

} // namespace
