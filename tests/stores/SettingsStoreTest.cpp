#include "StoreTestSupport.h"
#include "stores/SettingsStore.h"
#include "platform/sim/InMemoryDefaultsDomain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace gloamer;
using namespace gloamer::test;

namespace {

const SettingsStore::InstalledCheck everyAppInstalled = [](const QString&) { return true; };

QStringList ids(const QList<IgnoredApp>& apps)
{
    QStringList out;
    for (const IgnoredApp& a : apps)
        out.append(a.bundleID);
    return out;
}

TEST(SettingsStore, FreshDomainGivesDefaultsAndSeedsInstalledKeyrings)
{
    InMemoryDefaultsDomain domain;
    const auto installed = [](const QString& id) { return id != QStringLiteral("com.apple.keychainaccess"); };
    SettingsStore store(domain, installed);
    EXPECT_TRUE(store.smartFillEnabled());
    EXPECT_TRUE(store.suggestionBubbleEnabled());
    EXPECT_TRUE(store.pasteShapingEnabled());
    EXPECT_FALSE(store.revealSecrets());
    EXPECT_EQ(store.retentionDays(), 30);
    EXPECT_EQ(store.panelOpacity(), 0.5);
    EXPECT_FALSE(store.monitoringPaused());
    EXPECT_TRUE(store.imageTextRecognitionEnabled());
    EXPECT_TRUE(store.learnFromTyping());
    EXPECT_FALSE(store.onboardingDismissed());
    EXPECT_FALSE(store.lastKnownTrusted());
    EXPECT_FALSE(store.continueGrantAfterMove());
    EXPECT_EQ(ids(store.ignoredApps()),
        (QStringList{"com.apple.Passwords", "org.gnome.seahorse.Application", "org.kde.kwalletmanager5",
            "org.keepassxc.KeePassXC", "keepass2", "bitwarden", "1password", "org.gnome.World.Secrets"}));
    EXPECT_EQ(domain.stringListValue(SettingsStore::seededIgnoredAppsKey),
        (QStringList{"1password", "bitwarden", "com.apple.Passwords", "keepass2", "org.gnome.World.Secrets",
            "org.gnome.seahorse.Application", "org.kde.kwalletmanager5", "org.keepassxc.KeePassXC"}));
    // Only the seeding wrote anything.
    EXPECT_EQ(domain.keys().size(), 2);
}

TEST(SettingsStore, TypedReadsFallBackAndOpacityIsClampedOnRead)
{
    struct Case {
        const char* key;
        QVariant stored;
        std::function<QVariant(const SettingsStore&)> read;
        QVariant want;
    };
    const auto smartFill = [](const SettingsStore& s) { return QVariant(s.smartFillEnabled()); };
    const auto retention = [](const SettingsStore& s) { return QVariant(s.retentionDays()); };
    const auto opacity = [](const SettingsStore& s) { return QVariant(s.panelOpacity()); };
    const auto paused = [](const SettingsStore& s) { return QVariant(s.monitoringPaused()); };
    const Case cases[] = {
        {"smartFill.enabled", QString("false"), smartFill, true},
        {"smartFill.enabled", 0, smartFill, false},
        {"smartFill.enabled", 2, smartFill, true},
        {"history.retentionDays", 7.5, retention, 30},
        {"history.retentionDays", 7.0, retention, 7},
        {"history.retentionDays", QString("7"), retention, 30},
        {"panel.opacity", 0.05, opacity, 0.15},
        {"panel.opacity", 1.0, opacity, 0.9},
        {"panel.opacity", 1, opacity, 0.9},
        {"privacy.monitoringPaused", QString("YES"), paused, true},
        {"privacy.monitoringPaused", 5, paused, true},
        {"privacy.monitoringPaused", QString(" +007"), paused, true},
        {"privacy.monitoringPaused", QString("-0"), paused, false},
        {"privacy.monitoringPaused", QString("no"), paused, false},
        {"privacy.monitoringPaused", QString("+yes"), paused, false},
    };
    for (const Case& tc : cases) {
        InMemoryDefaultsDomain domain;
        ASSERT_TRUE(domain.setValue(tc.key, tc.stored));
        SettingsStore store(domain, everyAppInstalled);
        EXPECT_EQ(tc.read(store), tc.want) << tc.key << " " << tc.stored.toString().toStdString();
    }
}

TEST(SettingsStore, SettingPublishesThenWritesEvenWhenUnchanged)
{
    InMemoryDefaultsDomain domain;
    SettingsStore store(domain, everyAppInstalled);
    QSignalSpy published(&store, &SettingsStore::panelOpacityChanged);
    QSignalSpy written(&domain, &DefaultsDomain::valueChanged);
    store.setPanelOpacity(1.0);
    EXPECT_EQ(domain.doubleValue(SettingsStore::panelOpacityKey), 1.0);
    EXPECT_EQ(published.count(), 1);
    store.setRetentionDays(30);
    EXPECT_EQ(domain.intValue(SettingsStore::retentionDaysKey), 30);
    store.setRevealSecrets(true);
    EXPECT_FALSE(domain.contains("revealSecrets"));
}

TEST(SettingsStore, RemovedDefaultsStayRemovedAndLateInstallsAreSeeded)
{
    InMemoryDefaultsDomain domain;
    bool seahorseInstalled = false;
    const auto installed = [&](const QString& id) {
        return id == QStringLiteral("com.apple.Passwords")
            || (seahorseInstalled && id == QStringLiteral("org.gnome.seahorse.Application"));
    };
    {
        SettingsStore store(domain, installed);
        EXPECT_EQ(ids(store.ignoredApps()), QStringList{"com.apple.Passwords"});
        store.setIgnoredApps({});
    }
    seahorseInstalled = true;
    SettingsStore store(domain, installed);
    EXPECT_EQ(ids(store.ignoredApps()), QStringList{"org.gnome.seahorse.Application"});

    // An application the user listed already is only marked as seeded.
    InMemoryDefaultsDomain listed;
    SettingsStore::persistIgnoredApps({{"org.gnome.seahorse.Application", "Mine"}}, listed);
    SettingsStore withOwn(listed, installed);
    EXPECT_EQ(withOwn.ignoredApps(),
        (QList<IgnoredApp>{{"org.gnome.seahorse.Application", "Mine"}, {"com.apple.Passwords", "Passwords"}}));
}

// Settings written before the password managers were seeded: each installed one joins the list the
// user has, while a seed the user took off stays off and their own entries stay as they are.
TEST(SettingsStore, PasswordManagersReachSettingsWrittenBefore)
{
    InMemoryDefaultsDomain domain;
    SettingsStore::persistIgnoredApps(
        {{"org.kde.kwalletmanager5", "KDE Wallet Manager"}, {"org.example.Diary", "Diary"}}, domain);
    domain.setStringList(SettingsStore::seededIgnoredAppsKey,
        {"com.apple.Passwords", "com.apple.keychainaccess", "org.gnome.seahorse.Application",
            "org.kde.kwalletmanager5"});
    const auto installed = [](const QString& id) { return id != QStringLiteral("1password"); };
    {
        SettingsStore store(domain, installed);
        EXPECT_EQ(ids(store.ignoredApps()),
            (QStringList{"org.kde.kwalletmanager5", "org.example.Diary", "org.keepassxc.KeePassXC", "keepass2",
                "bitwarden", "org.gnome.World.Secrets"}));
        EXPECT_TRUE(store.isIgnoredApp(QStringLiteral("keepassxc")));
        EXPECT_FALSE(store.isIgnoredApp(QStringLiteral("org.gnome.seahorse.Application")));
        store.setIgnoredApps({{"org.example.Diary", "Diary"}});
    }
    // Taken off by the user: not put back at the next start.
    SettingsStore again(domain, installed);
    EXPECT_EQ(ids(again.ignoredApps()), QStringList{"org.example.Diary"});
    EXPECT_FALSE(again.isIgnoredApp(QStringLiteral("keepassxc")));
}

// One application, several ids: a window of KeePassXC outside Plasma names it by its X class, its
// desktop entry by the reverse domain; Bitwarden from Flathub has an entry under the Flatpak's id.
TEST(SettingsStore, APasswordManagerIsKnownUnderEachOfItsIds)
{
    struct Case {
        const char* listed;
        const char* seen;
        bool ignored;
    } cases[] = {
        {"org.keepassxc.KeePassXC", "keepassxc", true},
        {"keepassxc", "org.keepassxc.KeePassXC", true},
        {"org.keepassxc.KeePassXC", "org.keepassxc.KeePassXC", true},
        {"org.keepassxc.KeePassXC", "KeePassXC", false},
        {"bitwarden", "com.bitwarden.desktop", true},
        {"org.kde.kwalletmanager5", "kwalletmanager5", true},
        {"org.gnome.seahorse.Application", "seahorse", true},
        {"org.example.form", "form", false},
    };
    for (const Case& c : cases) {
        InMemoryDefaultsDomain domain;
        SettingsStore store(domain, [](const QString&) { return false; });
        store.setIgnoredApps({{c.listed, "App"}});
        EXPECT_EQ(store.isIgnoredApp(QString::fromUtf8(c.seen)), c.ignored) << c.listed << " as " << c.seen;
    }

    // Installed only under another id, and listed by the user under the id its windows give: seeded
    // once, not listed twice.
    InMemoryDefaultsDomain domain;
    SettingsStore::persistIgnoredApps({{"keepassxc", "KeePassXC"}}, domain);
    SettingsStore store(domain, [](const QString& id) {
        return id == QStringLiteral("keepassxc") || id == QStringLiteral("com.bitwarden.desktop");
    });
    EXPECT_EQ(ids(store.ignoredApps()), (QStringList{"keepassxc", "bitwarden"}));
    EXPECT_EQ(domain.stringListValue(SettingsStore::seededIgnoredAppsKey),
        (QStringList{"bitwarden", "org.keepassxc.KeePassXC"}));
}

// A Flatpak's desktop entry is found where Flatpak exports it, also when the session's data path does
// not name that folder.
TEST(SettingsStore, AFlatpaksDesktopEntryCountsAsInstalled)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray previousHome = qgetenv("XDG_DATA_HOME");
    const QByteArray previousDirs = qgetenv("XDG_DATA_DIRS");
    // Put back for the tests after this one however this one ends.
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_DATA_HOME", previousHome);
        qputenv("XDG_DATA_DIRS", previousDirs);
        if (previousHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        if (previousDirs.isNull())
            qunsetenv("XDG_DATA_DIRS");
    });
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.path() + QStringLiteral("/none")));
    const QString id = QStringLiteral("org.example.Vault%1").arg(QCoreApplication::applicationPid());
    EXPECT_FALSE(SettingsStore::isAppInstalled(id));
    const QString folder = home.path() + QStringLiteral("/flatpak/exports/share/applications");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile entry(folder + u'/' + id + QStringLiteral(".desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Vault\nExec=vault\n");
    entry.close();
    EXPECT_TRUE(SettingsStore::isAppInstalled(id));
    EXPECT_FALSE(SettingsStore::isAppInstalled(QStringLiteral("../") + id));
}

// Password managers found by their desktop entries while the program runs: each is seeded once (as the
// defaults are) and ignored under every id its windows arrive with; a removal by the user stands, then
// and at every later start; a list that cannot be read is left alone.
TEST(SettingsStore, InstalledPasswordManagersAreSeededOnceAndIgnoredUnderEachOfTheirIds)
{
    const DesktopEntryFacts revelation{.id = "info.olasagasti.revelation", .name = "Revelation",
        .genericName = "Password Manager", .executable = "revelation"};
    const DesktopEntryFacts snapKeePassXC{.id = "keepassxc_keepassxc", .name = "KeePassXC",
        .genericName = "Password Manager", .executable = "keepassxc", .fromSnap = true};
    const auto installed = PasswordManagers::installed({revelation, snapKeePassXC});

    InMemoryDefaultsDomain domain;
    SettingsStore::persistIgnoredApps({{"org.example.Diary", "Diary"}}, domain);
    {
        SettingsStore store(domain, [](const QString&) { return false; });
        EXPECT_FALSE(store.isIgnoredApp(QStringLiteral("info.olasagasti.revelation")));
        QSignalSpy changed(&store, &SettingsStore::ignoredAppsChanged);
        store.setInstalledPasswordManagers(installed);
        EXPECT_EQ(ids(store.ignoredApps()),
            (QStringList{"org.example.Diary", "info.olasagasti.revelation", "org.keepassxc.KeePassXC"}));
        EXPECT_EQ(changed.size(), 1);
        EXPECT_EQ(domain.stringListValue(SettingsStore::seededIgnoredAppsKey),
            (QStringList{"info.olasagasti.revelation", "org.keepassxc.KeePassXC"}));
        for (const char* seen :
            {"info.olasagasti.revelation", "revelation", "keepassxc", "keepassxc_keepassxc", "org.keepassxc.KeePassXC"})
            EXPECT_TRUE(store.isIgnoredApp(QString::fromUtf8(seen))) << seen;
        EXPECT_FALSE(store.isIgnoredApp(QStringLiteral("Revelation")));

        // Taken off by the user, then found installed again (the folders changed): it stays off.
        store.setIgnoredApps({{"org.example.Diary", "Diary"}, {"org.keepassxc.KeePassXC", "KeePassXC"}});
        store.setInstalledPasswordManagers(installed);
        EXPECT_EQ(ids(store.ignoredApps()), (QStringList{"org.example.Diary", "org.keepassxc.KeePassXC"}));
        EXPECT_FALSE(store.isIgnoredApp(QStringLiteral("revelation")));
        EXPECT_TRUE(store.isIgnoredApp(QStringLiteral("keepassxc_keepassxc")));
    }
    SettingsStore again(domain, [](const QString&) { return true; });
    again.setInstalledPasswordManagers(installed);
    EXPECT_FALSE(again.isIgnoredApp(QStringLiteral("info.olasagasti.revelation")));
    EXPECT_EQ(ids(again.ignoredApps()).count(QStringLiteral("org.keepassxc.KeePassXC")), 1);

    InMemoryDefaultsDomain unreadable;
    unreadable.setData(SettingsStore::ignoredAppsKey, R"([{"bundleID":"x"}])");
    SettingsStore store(unreadable, [](const QString&) { return false; });
    store.setInstalledPasswordManagers(installed);
    EXPECT_TRUE(store.ignoredApps().isEmpty());
    EXPECT_EQ(unreadable.dataValue(SettingsStore::ignoredAppsKey), QByteArray(R"([{"bundleID":"x"}])"));
    EXPECT_FALSE(unreadable.contains(SettingsStore::seededIgnoredAppsKey));
}

TEST(SettingsStore, UndecodableIgnoredListIsEmptyLoggedAndLeftInPlace)
{
    InMemoryDefaultsDomain domain;
    domain.setData(SettingsStore::ignoredAppsKey, R"([{"bundleID":"x"}])");
    domain.setStringList(SettingsStore::seededIgnoredAppsKey, {"com.apple.Passwords"});
    LogCapture log;
    SettingsStore store(domain, everyAppInstalled);
    EXPECT_TRUE(store.ignoredApps().isEmpty());
    EXPECT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries().first().level, DebugLog::Level::Warn);
    EXPECT_EQ(domain.dataValue(SettingsStore::ignoredAppsKey), QByteArray(R"([{"bundleID":"x"}])"));
    EXPECT_EQ(domain.stringListValue(SettingsStore::seededIgnoredAppsKey), QStringList{"com.apple.Passwords"});
}

TEST(SettingsStore, SettingsThatCannotBeSavedAreNotSeededAndAreLoggedOnce)
{
    InMemoryDefaultsDomain domain;
    domain.setWritesFail(QStringLiteral("No space left on device"));
    LogCapture log;
    SettingsStore store(domain, everyAppInstalled);
    // The seeding saw its write fail: nothing is marked seeded, so it is tried again at the next start.
    EXPECT_TRUE(store.ignoredApps().isEmpty());
    EXPECT_FALSE(domain.contains(SettingsStore::seededIgnoredAppsKey));
    EXPECT_TRUE(store.hasUnsavedChanges());
    EXPECT_EQ(store.saveFailure(), "No space left on device");

    QSignalSpy unsaved(&store, &SettingsStore::unsavedChangesChanged);
    store.setSmartFillEnabled(false);
    store.setRetentionDays(7);
    const auto errors = [&] {
        int n = 0;
        for (const auto& e : log.entries())
            n += e.level == DebugLog::Level::Error && e.category == u"settings"
                && e.message.startsWith("settings could not be saved (");
        return n;
    };
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(log.messages().last().contains("No space left on device"));
    EXPECT_TRUE(unsaved.isEmpty());

    domain.setWritesFail(std::nullopt);
    store.setSmartFillEnabled(false);
    EXPECT_FALSE(store.hasUnsavedChanges());
    ASSERT_EQ(unsaved.size(), 1);
    EXPECT_FALSE(unsaved.first().first().toBool());
    domain.setWritesFail(QStringLiteral("Read-only file system"));
    store.setSmartFillEnabled(true);
    EXPECT_EQ(errors(), 2);
}

TEST(SettingsStore, IgnoredAppsAreMatchedExactly)
{
    InMemoryDefaultsDomain domain;
    SettingsStore store(domain, [](const QString&) { return false; });
    store.setIgnoredApps({{"org.keepassxc.KeePassXC", "KeePassXC"}});
    EXPECT_TRUE(store.isIgnoredApp(QStringLiteral("org.keepassxc.KeePassXC")));
    EXPECT_FALSE(store.isIgnoredApp(QStringLiteral("org.keepassxc.keepassxc")));
    EXPECT_FALSE(store.isIgnoredApp(std::nullopt));
    EXPECT_EQ(SettingsStore::decodeIgnoredApps(*domain.dataValue(SettingsStore::ignoredAppsKey)), store.ignoredApps());
}

TEST(SettingsStore, ModuleSwitches)
{
    InMemoryDefaultsDomain domain;
    SettingsStore store(domain, everyAppInstalled);
    EXPECT_TRUE(store.isModuleEnabled(ModuleID::clipboard));
    EXPECT_FALSE(store.isModuleEnabled(ModuleID::capture));
    EXPECT_EQ(SettingsStore::moduleEnabledKey(ModuleID::clipboard), QStringLiteral("module.clipboard.enabled"));
    QSignalSpy revision(&store, &SettingsStore::moduleToggleRevisionChanged);
    store.setModuleEnabled(ModuleID::clipboard, false);
    EXPECT_FALSE(store.isModuleEnabled(ModuleID::clipboard));
    EXPECT_EQ(store.moduleToggleRevision(), 1);
    EXPECT_EQ(revision.count(), 1);
    store.setAvailableModules([] { return QSet<ModuleID>{ModuleID::capture, ModuleID::gestures}; });
    EXPECT_FALSE(store.isModuleEnabled(ModuleID::gestures));
    EXPECT_EQ(moduleIDFromStoredName(u"Clipboard"), std::nullopt);
}

} // namespace
