#include "onboarding/AccessibilityTrustMonitor.h"

#include "core/DebugLog.h"
#include "platform/NotificationCenter.h"
#include "platform/sim/SimulatedAccessibilityTrust.h"
#include "platform/sim/SimulatedScheduler.h"

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using Owner = AccessibilityTrustMonitor::PollOwner;

class TrustMonitorTest : public testing::Test {
protected:
    TrustMonitorTest()
    {
        m_observation
            = notifications.observe(AppNotification::accessibilityTrustChanged, nullptr, [this](const Notification& n) {
                  posts.append(n.userInfo.value(QStringLiteral("trusted")).toBool());
                  EXPECT_EQ(n.sender, &monitor);
              });
        monitor.start();
    }

    SimulatedAccessibilityTrust trust{false};
    NotificationCenter notifications;
    SimulatedScheduler scheduler;
    DebugLog log{[] { return true; }};
    AccessibilityTrustMonitor monitor{trust, notifications, scheduler, log};
    QList<bool> posts;
    NotificationObservation m_observation;
};

TEST_F(TrustMonitorTest, ABurstOfNoticesGivesOneCheckAQuarterSecondAfterTheLast)
{
    trust.setTrusted(true);
    scheduler.advance(100);
    trust.setTrusted(false);
    scheduler.advance(100);
    trust.setTrusted(true);
    scheduler.advance(249);
    EXPECT_TRUE(posts.isEmpty());
    EXPECT_FALSE(monitor.isTrusted());
    scheduler.advance(1);
    EXPECT_EQ(posts, QList<bool>{true});
    EXPECT_TRUE(monitor.isTrusted());
}

TEST_F(TrustMonitorTest, ANoticeWithoutAChangePostsNothing)
{
    trust.setTrusted(true);
    trust.setTrusted(false);
    scheduler.advance(1000);
    EXPECT_TRUE(posts.isEmpty());
}

TEST_F(TrustMonitorTest, OwnersAreASetAndThePollRunsWhileAnyRemains)
{
    monitor.setPolling(true, Owner::onboarding);
    monitor.setPolling(true, Owner::onboarding);
    monitor.setPolling(true, Owner::flow);
    EXPECT_EQ(scheduler.pendingCount(), 1);
    monitor.setPolling(false, Owner::flow);
    EXPECT_TRUE(monitor.isPolling());
    monitor.setPolling(false, Owner::flow);
    EXPECT_TRUE(monitor.isPolling());
    scheduler.advance(499);
    EXPECT_EQ(trust.refreshes(), 0);
    scheduler.advance(1);
    EXPECT_EQ(trust.refreshes(), 1);
    monitor.setPolling(false, Owner::onboarding);
    EXPECT_FALSE(monitor.isPolling());
    scheduler.advance(2000);
    EXPECT_EQ(trust.refreshes(), 1);
}

TEST_F(TrustMonitorTest, APollFindsAChangeWhoseNoticeWasLost)
{
    monitor.setPolling(true, Owner::flow);
    trust.setTrustedWithoutNotice(true);
    scheduler.advance(500); // the poll's fresh read brings the answer, with its notice
    EXPECT_TRUE(trust.isTrusted());
    scheduler.advance(250);
    EXPECT_EQ(posts, QList<bool>{true});
    scheduler.advance(2000);
    EXPECT_EQ(posts, QList<bool>{true});
}

TEST_F(TrustMonitorTest, APollPostsAPendingChangeOnceAndTheSettleFindsNothing)
{
    monitor.setPolling(true, Owner::onboarding);
    scheduler.advance(400);
    trust.setTrusted(true); // settle due at 650, the poll comes at 500
    scheduler.advance(100);
    EXPECT_EQ(posts, QList<bool>{true});
    scheduler.advance(500);
    EXPECT_EQ(posts, QList<bool>{true});
}

TEST_F(TrustMonitorTest, EveryChangeIsPostedOnceInOrderAndLogged)
{
    for (bool value : {true, false, true}) {
        trust.setTrusted(value);
        scheduler.advance(250);
    }
    EXPECT_EQ(posts, (QList<bool>{true, false, true}));
    QStringList lines;
    for (const auto& e : log.entries())
        lines.append(e.category + u' ' + e.message);
    EXPECT_EQ(lines,
        (QStringList{QStringLiteral("grant trust monitor started trusted=false"),
            QStringLiteral("grant trust changed trusted=true"), QStringLiteral("grant trust changed trusted=false"),
            QStringLiteral("grant trust changed trusted=true")}));
}

TEST(TrustMonitor, AMonitorStartsWithTheKeptAnswerAndASecondStartAddsNothing)
{
    SimulatedAccessibilityTrust trust{true};
    NotificationCenter notifications;
    SimulatedScheduler scheduler;
    DebugLog log;
    AccessibilityTrustMonitor monitor{trust, notifications, scheduler, log};
    int posts = 0;
    auto observation = notifications.observe(
        AppNotification::accessibilityTrustChanged, nullptr, [&](const Notification&) { ++posts; });
    EXPECT_TRUE(monitor.isTrusted());
    monitor.start();
    monitor.start();
    trust.setTrusted(false);
    EXPECT_EQ(scheduler.pendingCount(), 1);
    scheduler.advance(250);
    EXPECT_EQ(posts, 1);
}

} // namespace
} // namespace gloamer
