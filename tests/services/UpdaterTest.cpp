#include "platform/sim/SimulatedScheduler.h"
#include "platform/sim/SimulatedUpdateDriver.h"
#include "services/AppUpdater.h"
#include "services/UpdaterPolicy.h"
#include "services/UpdateMenuEntries.h"

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using UpdaterPolicy::Reason;

const QString validKey = QByteArray(32, 'k').toBase64();
const QString feed = QStringLiteral("https://updates.brackenloft.com/gloamer/appcast.xml");

QVariantMap info(QVariant distribution, QVariant feedURL, QVariant key)
{
    QVariantMap map;
    if (distribution.isValid())
        map.insert(UpdaterPolicy::distributionKey, distribution);
    if (feedURL.isValid())
        map.insert(UpdaterPolicy::feedKey, feedURL);
    if (key.isValid())
        map.insert(UpdaterPolicy::publicKeyKey, key);
    return map;
}

TEST(UpdaterPolicyTest, FirstRuleThatAppliesDecides)
{
    struct Case {
        const char* name;
        QVariantMap info;
        bool underTest = false;
        bool devMode = false;
        UpdaterPolicy::Decision expected;
    };
    const Case cases[] = {
        {"valid", info(true, feed, validKey), false, false, UpdaterPolicy::Enabled{QUrl(feed)}},
        {"host only", info(true, "https://updates.brackenloft.com", validKey), false, false,
            UpdaterPolicy::Enabled{QUrl("https://updates.brackenloft.com")}},
        {"test run wins", info(true, feed, validKey), true, true, Reason::underTest},
        {"dev mode", info(true, feed, validKey), false, true, Reason::devMode},
        {"no distribution flag", info({}, feed, validKey), false, false, Reason::notDistributionBuild},
        {"distribution false", info(false, feed, validKey), false, false, Reason::notDistributionBuild},
        {"distribution as text", info("true", feed, validKey), false, false, Reason::notDistributionBuild},
        {"no feed", info(true, {}, validKey), false, false, Reason::missingFeed},
        {"empty feed", info(true, "", validKey), false, false, Reason::missingFeed},
        {"feed not text", info(true, 7, validKey), false, false, Reason::missingFeed},
        {"port", info(true, "https://updates.brackenloft.com:8443/a", validKey), false, false, Reason::invalidFeed},
        {"user", info(true, "https://me@updates.brackenloft.com/a", validKey), false, false, Reason::invalidFeed},
        {"query", info(true, feed + "?x=1", validKey), false, false, Reason::invalidFeed},
        {"fragment", info(true, feed + "#top", validKey), false, false, Reason::invalidFeed},
        {"http", info(true, "http://updates.brackenloft.com/a", validKey), false, false, Reason::invalidFeed},
        {"upper-case scheme", info(true, "HTTPS://updates.brackenloft.com/a", validKey), false, false,
            Reason::invalidFeed},
        {"other host", info(true, "https://updates.example.com/a", validKey), false, false, Reason::invalidFeed},
        {"host as prefix", info(true, "https://updates.brackenloft.com.evil.net/a", validKey), false, false,
            Reason::invalidFeed},
        {"dot is literal", info(true, "https://updatesxbrackenloft.com/a", validKey), false, false,
            Reason::invalidFeed},
        {"no key", info(true, feed, {}), false, false, Reason::missingPublicKey},
        {"31-byte key", info(true, feed, QString(QByteArray(31, 'k').toBase64())), false, false,
            Reason::missingPublicKey},
        {"33-byte key", info(true, feed, QString(QByteArray(33, 'k').toBase64())), false, false,
            Reason::missingPublicKey},
        {"key not base64", info(true, feed, "not*base64!"), false, false, Reason::missingPublicKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UpdaterPolicy::decide(c.info, c.underTest, c.devMode), c.expected);
    }
}

TEST(UpdaterPolicyTest, BuildsOfThisPlatformCarryNoFeed)
{
    const auto decision = UpdaterPolicy::decide(UpdaterPolicy::buildInfo(), false, false);
    EXPECT_TRUE(decision == UpdaterPolicy::Decision(Reason::missingFeed)
        || decision == UpdaterPolicy::Decision(Reason::notDistributionBuild));
    SimulatedScheduler scheduler;
    const auto updater = AppUpdater::live(false, scheduler, nullptr);
    EXPECT_FALSE(updater->hasDriver());
    EXPECT_EQ(UpdaterPolicy::logDescription(Reason::missingFeed), QStringLiteral("disabled(missingFeed)"));
}

class AppUpdaterTest : public ::testing::Test {
protected:
    std::unique_ptr<AppUpdater> makeUpdater(UpdaterPolicy::Decision decision = UpdaterPolicy::Enabled{QUrl(feed)})
    {
        auto owned = std::make_unique<SimulatedUpdateDriver>();
        driver = owned.get();
        return std::make_unique<AppUpdater>(
            std::move(decision), std::move(owned), &scheduler, [this] { return snapshot; });
    }
    std::function<void()> countingInstall()
    {
        return [this] { ++installs; };
    }

    SimulatedScheduler scheduler;
    SimulatedUpdateDriver* driver = nullptr;
    QuietMoment::Snapshot snapshot;
    int installs = 0;
};

TEST_F(AppUpdaterTest, DisabledUpdaterHasNoDriverAndDoesNothing)
{
    auto updater = makeUpdater(Reason::notDistributionBuild);
    driver = nullptr; // dropped with the decision
    updater->start();
    updater->checkForUpdates();
    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_FALSE(updater->hasDriver());
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    EXPECT_FALSE(updater->automaticallyDownloadsUpdates());
}

TEST_F(AppUpdaterTest, StartsTheDriverOnceAndPassesSettingsThrough)
{
    auto updater = makeUpdater();
    updater->start();
    updater->start();
    EXPECT_EQ(driver->starts(), 1);
    driver->setCanCheckForUpdates(false);
    EXPECT_FALSE(updater->canCheckForUpdates());
    updater->setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(driver->automaticallyChecksForUpdates());
    UpdatesForwarder{*updater}.setAutomaticInstalls(true);
    EXPECT_TRUE(updater->automaticallyDownloadsUpdates());
    updater->checkForUpdates();
    EXPECT_EQ(driver->checksRequested(), 1);
}

TEST_F(AppUpdaterTest, ReminderFollowsTheDriver)
{
    auto updater = makeUpdater();
    QList<UpdateReminder> seen;
    QObject::connect(updater.get(), &AppUpdater::reminderChanged, [&](UpdateReminder r) { seen << r; });
    driver->announceReminder(UpdateReminder::available);
    EXPECT_EQ(updater->reminder(), UpdateReminder::available);
    driver->announceReminder(UpdateReminder::none);
    EXPECT_EQ(seen, (QList<UpdateReminder>{UpdateReminder::available, UpdateReminder::none}));
}

TEST_F(AppUpdaterTest, InstallWaitsForTheFirstQuietTick)
{
    struct Case {
        const char* name;
        QuietMoment::Snapshot busy; // the state during the first tick; quiet afterwards
        int installedAfterFirstTick;
    };
    QuietMoment::Snapshot panel;
    panel.panelShown = true;
    QuietMoment::Snapshot typing;
    typing.typedSessionActive = true;
    QuietMoment::Snapshot recentCopy;
    recentCopy.secondsSinceCopyOrPaste = 59.9;
    QuietMoment::Snapshot minuteAgo;
    minuteAgo.secondsSinceCopyOrPaste = 60.0;
    const Case cases[] = {
        {"panel shown", panel, 0},
        {"typing session", typing, 0},
        {"copy 59.9 s ago", recentCopy, 0},
        {"copy 60 s ago", minuteAgo, 1},
        {"nothing at all", QuietMoment::Snapshot{}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installs = 0;
        auto updater = makeUpdater();
        snapshot = c.busy;
        driver->announceUpdateReady(countingInstall());
        scheduler.advance(29'999);
        EXPECT_EQ(installs, 0);
        scheduler.advance(1);
        EXPECT_EQ(installs, c.installedAfterFirstTick);
        snapshot = {};
        scheduler.advance(30'000);
        EXPECT_EQ(installs, 1);
        scheduler.advance(120'000);
        EXPECT_EQ(installs, 1);
        EXPECT_EQ(scheduler.pendingCount(), 0);
    }
}

TEST_F(AppUpdaterTest, ANewerUpdateReplacesThePendingOneWithoutRestartingTheWait)
{
    auto updater = makeUpdater();
    snapshot.settingsShown = true;
    QStringList ran;
    driver->announceUpdateReady([&] { ran << "first"; });
    scheduler.advance(20'000);
    driver->announceUpdateReady([&] { ran << "second"; });
    snapshot = {};
    scheduler.advance(10'000);
    EXPECT_EQ(ran, QStringList{"second"});
}

TEST_F(AppUpdaterTest, TurningAutomaticInstallsOffDropsTheWaitingInstall)
{
    auto updater = makeUpdater();
    snapshot.fillAllShown = true;
    driver->announceUpdateReady(countingInstall());
    UpdatesForwarder forwarder{*updater};
    forwarder.setAutomaticInstalls(false);
    EXPECT_FALSE(driver->automaticallyDownloadsUpdates());
    EXPECT_EQ(scheduler.pendingCount(), 0);
    forwarder.setAutomaticInstalls(true);
    snapshot = {};
    scheduler.advance(90'000);
    EXPECT_EQ(installs, 0);
    driver->announceUpdateReady(countingInstall());
    scheduler.advance(30'000);
    EXPECT_EQ(installs, 1);
}

TEST_F(AppUpdaterTest, NoTickReachesAnUpdaterThatIsGone)
{
    auto updater = makeUpdater();
    driver->announceUpdateReady(countingInstall());
    updater.reset();
    scheduler.advance(60'000);
    EXPECT_EQ(installs, 0);
}

TEST_F(AppUpdaterTest, TrayEntriesFollowTheDriverAndTheReminder)
{
    const auto titles = [](const std::vector<TrayMenuEntry>& entries) {
        QStringList t;
        for (const auto& entry : entries)
            t << (entry.separator ? QStringLiteral("-") : entry.title + (entry.enabled ? "" : " (off)"));
        return t;
    };
    auto disabled = AppUpdater::disabled(Reason::notDistributionBuild);
    EXPECT_TRUE(UpdateMenuEntries::reminder(nullptr).empty());
    EXPECT_TRUE(UpdateMenuEntries::check(nullptr).empty());
    EXPECT_TRUE(UpdateMenuEntries::check(disabled.get()).empty());

    auto updater = makeUpdater();
    EXPECT_TRUE(UpdateMenuEntries::reminder(updater.get()).empty());
    EXPECT_EQ(titles(UpdateMenuEntries::check(updater.get())), QStringList{"Check for Updates..."});
    driver->setCanCheckForUpdates(false);
    EXPECT_EQ(titles(UpdateMenuEntries::check(updater.get())), QStringList{"Check for Updates... (off)"});

    driver->announceReminder(UpdateReminder::available);
    const auto entries = UpdateMenuEntries::reminder(updater.get());
    EXPECT_EQ(titles(entries), (QStringList{"Update available: Install and Relaunch", "-"}));
    entries.front().action();
    EXPECT_EQ(driver->checksRequested(), 1);
}

} // namespace
} // namespace gloamer
