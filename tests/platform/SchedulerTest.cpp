#include "platform/LiveScheduler.h"
#include "platform/sim/SimulatedScheduler.h"

#include <QObject>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <thread>
#include <vector>

using namespace gloamer;
using gloamer::test::waitFor;
using namespace std::chrono_literals;

TEST(SimulatedScheduler, RunsActionsOnlyWhenTheirTimeComesInOrder)
{
    SimulatedScheduler scheduler;
    QStringList ran;
    auto late = scheduler.runAfter(300ms, [&] { ran << "late"; });
    auto early = scheduler.runAfter(100ms, [&] { ran << "early"; });
    auto tie = scheduler.runAfter(100ms, [&] { ran << "tie"; });

    scheduler.advance(99);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(early.isActive());
    scheduler.advance(1);
    EXPECT_EQ(ran, (QStringList{"early", "tie"}));
    EXPECT_FALSE(early.isActive());
    scheduler.advance(1000);
    EXPECT_EQ(ran, (QStringList{"early", "tie", "late"}));
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(SimulatedScheduler, DestroyingOrReplacingTheHandleCancels)
{
    SimulatedScheduler scheduler;
    int runs = 0;
    {
        auto dropped = scheduler.runAfter(10ms, [&] { ++runs; });
    }
    ScheduledTask replaced = scheduler.runAfter(10ms, [&] { runs += 10; });
    replaced = scheduler.runAfter(20ms, [&] { runs += 100; });
    scheduler.advance(50);
    EXPECT_EQ(runs, 100);
}

TEST(SimulatedScheduler, RepeatsUntilCancelledEvenFromInsideTheAction)
{
    SimulatedScheduler scheduler;
    int runs = 0;
    ScheduledTask task;
    task = scheduler.repeatEvery(100ms, [&] {
        if (++runs == 3)
            task.cancel();
    });
    scheduler.advance(250);
    EXPECT_EQ(runs, 2);
    scheduler.advance(1000);
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(task.isActive());
}

TEST(SimulatedScheduler, ActionsScheduledByActionsRunWhenTheyFallDueWithinTheAdvance)
{
    SimulatedScheduler scheduler;
    QList<qint64> times;
    ScheduledTask second;
    auto first = scheduler.runAfter(10ms, [&] {
        times << scheduler.uptime().count();
        second = scheduler.runAfter(15ms, [&] { times << scheduler.uptime().count(); });
    });
    scheduler.advance(30);
    EXPECT_EQ(times, (QList<qint64>{10, 25}));
    EXPECT_EQ(scheduler.uptime(), 30ms);
}

TEST(SimulatedScheduler, ContextDestroyedFirstSkipsTheAction)
{
    SimulatedScheduler scheduler;
    int runs = 0;
    auto context = std::make_unique<QObject>();
    auto task = scheduler.runAfter(10ms, context.get(), [&] { ++runs; });
    scheduler.post(context.get(), [&] { ++runs; });
    context.reset();
    scheduler.advance(20);
    EXPECT_EQ(runs, 0);
}

TEST(SimulatedScheduler, PostFromAnotherThreadRunsOnTheNextTurn)
{
    SimulatedScheduler scheduler;
    bool ran = false;
    std::thread worker([&] { scheduler.post(nullptr, [&] { ran = true; }); });
    worker.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(scheduler.pendingCount(), 1);
    scheduler.runDue();
    EXPECT_TRUE(ran);
}

TEST(SimulatedScheduler, WallClockMovesWithTheClockAndCanJump)
{
    const QDateTime start(QDate(2025, 6, 1), QTime(12, 0), QTimeZone::utc());
    SimulatedScheduler scheduler(start);
    scheduler.advance(1500);
    EXPECT_EQ(scheduler.now(), start.addMSecs(1500));
    const QDateTime later(QDate(2025, 6, 2), QTime(8, 0), QTimeZone::utc());
    scheduler.setWallClock(later);
    EXPECT_EQ(scheduler.now(), later);
    EXPECT_EQ(scheduler.uptime(), 1500ms);
}

TEST(LiveScheduler, RunsOnTheEventLoopAndCancelledTasksNeverRun)
{
    LiveScheduler scheduler;
    bool cancelledRan = false;
    int repeats = 0;
    bool done = false;
    auto cancelled = scheduler.runAfter(1ms, [&] { cancelledRan = true; });
    ScheduledTask repeating = scheduler.repeatEvery(1ms, [&] {
        if (++repeats == 3)
            repeating.cancel();
    });
    auto last = scheduler.runAfter(20ms, [&] { done = true; });
    cancelled.cancel();
    EXPECT_TRUE(waitFor([&] { return done && repeats >= 3; }, "the timers to fire"));
    EXPECT_FALSE(cancelledRan);
    EXPECT_EQ(repeats, 3);
    EXPECT_FALSE(last.isActive());
}

TEST(LiveScheduler, ASlowRepeatingRunIsFollowedByAFullIntervalNotAtOnce)
{
    LiveScheduler scheduler;
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> runs; // start, end
    ScheduledTask repeating = scheduler.repeatEvery(40ms, [&] {
        const auto start = Clock::now();
        // The first run takes three intervals; the ones after it are quick.
        if (runs.empty())
            std::this_thread::sleep_for(120ms);
        runs.emplace_back(start, Clock::now());
        if (runs.size() == 3)
            repeating.cancel();
    });
    ASSERT_TRUE(waitFor([&] { return runs.size() >= 3; }, "three runs"));
    for (size_t i = 1; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        // Never at once after a slow run, and never overlapping: each deadline is taken after the
        // previous run ended. A little slack for the timer's own rounding.
        EXPECT_GE(runs[i].first - runs[i - 1].second, 35ms);
    }
}

TEST(LiveScheduler, PostHandsWorkBackToTheMainThread)
{
    LiveScheduler scheduler;
    std::thread::id ranOn;
    std::thread worker([&] { scheduler.post(nullptr, [&] { ranOn = std::this_thread::get_id(); }); });
    worker.join();
    EXPECT_TRUE(waitFor([&] { return ranOn != std::thread::id(); }, "the posted work to run"));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_LE(qAbs(scheduler.now().msecsTo(QDateTime::currentDateTimeUtc())), 1000);
}
