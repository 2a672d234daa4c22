#include "AppTestWorld.h"
#include "services/BackupTestSupport.h"
#include "support/LogCapture.h"

#include "app/AppDelegate.h"
#include "app/AppSettingsEnvironment.h"
#include "app/CaptureWiring.h"
#include "app/ClipboardModule.h"
#include "capture/ClipboardMonitor.h"
#include "services/BackupActions.h"
#include "services/BugReportView.h"
#include "services/ImportSwap.h"
#include "settings/SettingsEnvironment.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/RecordCodec.h"
#include "stores/FolderStore.h"
#include "stores/SettingsStore.h"
#include "stores/SecretRescoring.h"
#include "stores/StoreWriter.h"
#include "stores/TagStore.h"
#include "suggestions/SuggestionStore.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using test::NotificationLog;

// The delegate's bug-report, debug-log and backup commands over simulated dialogs, screen capture and
// file manager.
class AppDelegateActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearDataDirectory();
        QDir(desktop()).removeRecursively();
        QDir().mkpath(desktop());
        QDir(outside()).removeRecursively();
        QDir().mkpath(outside());
        QDir().mkpath(sim.environment().temporaryDirectory);
        delegate = std::make_unique<AppDelegate>(sim.environment());
        delegate->launch();
    }
    void TearDown() override
    {
        DebugLog::shared().setVerboseGate(&DebugLog::standardGate);
        delegate.reset();
        // An import re-scores the history on a worker that reports through the simulated scheduler,
        // which goes with this test.
        RescoreJob::waitForWorkers();
    }

    QString desktop() { return sim.environment().desktopDirectory; }
    static QString outside() { return AppPaths::testSupportDirectory() + QStringLiteral("/outside"); }

    static ClipItem clip(const QString& content, std::optional<QString> image = std::nullopt)
    {
        ClipItem c;
        c.id = QUuid::createUuid();
        c.content = content;
        c.date = QDateTime::currentDateTimeUtc();
        if (image) {
            c.renderType = RenderType::image;
            c.imageFileName = image;
        }
        return c;
    }
    QStringList contents() const
    {
        QStringList out;
        for (const ClipItem& c : delegate->store().items())
            out << c.content;
        return out;
    }
    QStringList tagNames() const
    {
        QStringList out;
        for (const Tag& t : delegate->tagStore().tags())
            out << t.name;
        return out;
    }
    // The archive work ends on the worker and comes back through the scheduler.
    testing::AssertionResult settle()
    {
        return test::waitFor(
            [&] {
                sim.scheduler.runDue();
                return !delegate->backups()->isBusy();
            },
            "the archive work to finish", 20'000);
    }
    ClipboardMonitor* monitor() const { return delegate->clipboardModule()->capture()->monitor(); }

    test::TestEnvironment sim;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateActionsTest, TheBugReportOpensOneWindowOnAClearStage)
{
    ClipboardModule& module = *delegate->clipboardModule();
    module.showPanel(PanelTrigger::hotkey, 100);
    ASSERT_TRUE(module.isPanelShown());
    EXPECT_EQ(delegate->bugReportWindow(), nullptr);

    delegate->showBugReport();
    BugReportView* window = delegate->bugReportWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(module.isPanelShown());

    delegate->hideBugReport();
    EXPECT_FALSE(window->isVisible());
    delegate->showBugReport();
    EXPECT_EQ(delegate->bugReportWindow(), window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(AppDelegateActionsTest, ACaptureHidesTheWindowAndAnswersWithTheScreenshot)
{
    delegate->showBugReport();
    QImage region(40, 30, QImage::Format_RGB32);
    region.fill(Qt::red);
    std::optional<std::optional<QString>> answer;
    delegate->captureScreenshotForBugReport([&](std::optional<QString> path) { answer = path; });
    EXPECT_FALSE(delegate->bugReportWindow()->isVisible());
    ASSERT_TRUE(sim.screenCapture.isSelecting());
    sim.screenCapture.finish(region);
    EXPECT_TRUE(delegate->bugReportWindow()->isVisible());
    ASSERT_TRUE(answer && answer->has_value());
    EXPECT_EQ(QImage(**answer).size(), QSize(40, 30));
    EXPECT_TRUE((**answer).startsWith(sim.environment().temporaryDirectory));
}

TEST_F(AppDelegateActionsTest, ASubmittedReportLandsOnTheDesktopWithASnapshotAndIsRevealed)
{
    DebugLog::shared().setVerboseGate([] { return true; });
    delegate->store().add(clip("one"));
    delegate->store().add(clip("two"));
    delegate->settings().setSmartFillEnabled(false);
    delegate->showBugReport();

    delegate->submitBugReport("It broke", {});
    ASSERT_EQ(sim.desktop.revealed.size(), 1);
    const QString zip = sim.desktop.revealed.first();
    EXPECT_TRUE(zip.startsWith(desktop() + "/Gloamer-bug-") && zip.endsWith(".zip")) << zip.toStdString();
    EXPECT_TRUE(QFileInfo::exists(zip));
    EXPECT_TRUE(QFileInfo(zip.chopped(4)).isDir());
    EXPECT_FALSE(delegate->bugReportWindow()->isVisible());
    QFile report(zip.chopped(4) + "/report.md");
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(report.readAll().contains("[export] snapshot history=2 smartFill=false bubble=true devMode=false"));
}

TEST_F(AppDelegateActionsTest, AReportThatCannotBeWrittenLeavesTheWindowOpen)
{
    QDir(desktop()).removeRecursively();
    QFile blocker(desktop()); // a file where the Desktop folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    delegate->showBugReport();
    test::LogCapture log;
    delegate->submitBugReport("It broke", {});
    EXPECT_TRUE(sim.desktop.revealed.isEmpty());
    EXPECT_TRUE(delegate->bugReportWindow()->isVisible());
    EXPECT_TRUE(log.messages().contains("bug report creation failed; leaving composer open"));
    QFile::remove(desktop());
}

TEST_F(AppDelegateActionsTest, DebugLogsGoToTheDesktopAndAreRevealed)
{
    DebugLog::shared().setVerboseGate([] { return true; });
    delegate->exportDebugLogs();
    ASSERT_EQ(sim.desktop.revealed.size(), 1);
    const QString path = sim.desktop.revealed.first();
    EXPECT_EQ(QFileInfo(path).absolutePath(), desktop());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("Gloamer-debug-"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("snapshot history=0 smartFill=true bubble=true devMode=false"));
}

TEST_F(AppDelegateActionsTest, TheDebugExportSaysTheTrustAndTheFrontmostApplication)
{
    const auto line = [](const QString& text, const QString& label) {
        for (const QString& l : text.split(u'\n'))
            if (l.startsWith(label))
                return l;
        return QString();
    };
    sim.trust.setTrusted(false);
    sim.frontmost.activate(
        RunningApplication{QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"), 42, 7});
    QString text = DebugLog::shared().exportText();
    EXPECT_EQ(line(text, "accessibility:"), "accessibility: false");
    EXPECT_EQ(line(text, "frontmost app:"), "frontmost app: org.gnome.TextEditor (Text Editor)");

    sim.trust.setTrusted(true);
    sim.frontmost.activate(std::nullopt);
    text = DebugLog::shared().exportText();
    EXPECT_EQ(line(text, "accessibility:"), "accessibility: true");
    EXPECT_EQ(line(text, "frontmost app:"), "frontmost app: ? (?)");

    // The log outlives the delegate: its seams are not asked after it is gone.
    delegate.reset();
    text = DebugLog::shared().exportText();
    EXPECT_EQ(line(text, "accessibility:"), "accessibility: ?");
}

TEST_F(AppDelegateActionsTest, ImportBringsBackTheExportedDataAndReloadsEveryStore)
{
    for (const char* name : {"kept.png", "orphan.png"}) {
        QFile png(delegate->images().dir() + u'/' + QLatin1String(name));
        ASSERT_TRUE(png.open(QIODevice::WriteOnly));
        png.write("png");
    }
    ClipItem expired = clip("from long ago");
    expired.date = sim.scheduler.now().addDays(-40); // the history keeps 30 days
    delegate->store().add(expired);
    delegate->store().add(clip("img:1:kept", QStringLiteral("kept.png")));
    delegate->store().add(clip("first"));
    delegate->store().add(clip("second"));
    delegate->tagStore().add("Work", "4A90E2");
    QStringList exportedClips = contents();
    exportedClips.removeAll("from long ago");

    sim.dialogs.savePath = outside() + "/Gloamer-Backup.zip";
    delegate->exportData();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(sim.dialogs.alerts.isEmpty());

    // What changes after the export is replaced.
    delegate->store().clear();
    delegate->store().add(clip("after the export"));
    delegate->tagStore().add("Home", "E24A4A");

    NotificationLog posted(sim.notifications, {AppNotification::dataStoresReloaded});
    std::optional<bool> captureRunningDuringReload;
    auto during = sim.notifications.observe(AppNotification::dataStoresReloaded, nullptr,
        [&](const Notification&) { captureRunningDuringReload = monitor()->isStarted() && !monitor()->isHeld(); });
    sim.dialogs.openPath = outside() + "/Gloamer-Backup.zip";
    delegate->importData();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(sim.dialogs.alerts.isEmpty());
    EXPECT_EQ(contents(), exportedClips);
    EXPECT_EQ(tagNames(), QStringList{"Work"});
    EXPECT_EQ(posted.posted.size(), 1);
    EXPECT_EQ(captureRunningDuringReload, false);
    EXPECT_TRUE(monitor()->isStarted());
    delegate->storeWriter().flush();
    EXPECT_EQ(QDir(delegate->images().dir()).entryList(QDir::Files), QStringList{"kept.png"});
}

TEST_F(AppDelegateActionsTest, AnImportThatDoesNotHappenLeavesTheStoresAndPostsNothing)
{
    QFile notAZip(outside() + "/not-a-backup.zip");
    ASSERT_TRUE(notAZip.open(QIODevice::WriteOnly));
    notAZip.write("just text");
    notAZip.close();
    struct Case {
        const char* name;
        std::optional<QString> archive;
        bool confirmed;
        QString alertTitle; // empty: no alert
    };
    const Case cases[] = {
        {"picker cancelled", std::nullopt, true, {}},
        {"confirmation cancelled", notAZip.fileName(), false, {}},
        {"not an archive", notAZip.fileName(), true, "Import failed"},
    };
    delegate->store().add(clip("kept"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.dialogs.alerts.clear();
        sim.dialogs.openPath = c.archive;
        sim.dialogs.confirmAnswer = c.confirmed;
        NotificationLog posted(sim.notifications, {AppNotification::dataStoresReloaded});
        delegate->importData();
        ASSERT_TRUE(settle());
        EXPECT_EQ(contents(), QStringList{"kept"});
        EXPECT_TRUE(posted.posted.isEmpty());
        ASSERT_EQ(sim.dialogs.alerts.size(), c.alertTitle.isEmpty() ? 0 : 1);
        if (!c.alertTitle.isEmpty()) {
            EXPECT_EQ(sim.dialogs.alerts.first().title, c.alertTitle);
        }
        EXPECT_TRUE(monitor()->isStarted());
    }
}

TEST_F(AppDelegateActionsTest, ABackupThisVersionCannotReadIsRefusedAndTheDataStaysOnDisk)
{
    const QString data = sim.environment().dataDirectory;
    const QString parked = ImportSwap::parkedPath(data);
    const auto history = [](const QString& content) {
        const auto bytes = RecordCodec::encodeClips({clip(content)});
        return bytes ? *bytes : QByteArray();
    };
    const QByteArray good = history("from the backup");
    ASSERT_TRUE(good.contains("\"category\":\"text\""));
    QByteArray later = good;
    later.replace("\"category\":\"text\"", "\"category\":\"hologram\""); // as a later version might write
    const QByteArray broken = "[{\"id\":";
    struct Case {
        const char* name;
        QList<test::ZipMember> members;
        QString file; // named in the alert
    };
    const Case cases[] = {
        {"clip of an unknown category", {{"Gloamer/history.json", later}}, "history.json"},
        {"history of another shape", {{"Gloamer/history.json", "{\"version\":2,\"clips\":" + good + "}"}},
            "history.json"},
        {"history that is a folder",
            {{"Gloamer/history.json/", {}, test::ZipMember::Kind::folder}, {"Gloamer/tags.json", "[]"}},
            "history.json"},
        {"broken tags", {{"Gloamer/history.json", good}, {"Gloamer/tags.json", broken}}, "tags.json"},
        {"broken folders", {{"Gloamer/history.json", good}, {"Gloamer/folders.json", broken}}, "folders.json"},
        {"broken suggestions", {{"Gloamer/history.json", good}, {"Gloamer/suggestions.json", broken}},
            "suggestions.json"},
        {"broken roles", {{"Gloamer/history.json", good}, {"Gloamer/roles.json", broken}}, "roles.json"},
        {"roles of a newer version",
            {{"Gloamer/history.json", good}, {"Gloamer/roles.json", "{\"version\":2,\"roles\":{}}"}}, "roles.json"},
        {"broken secret choices", {{"Gloamer/history.json", good}, {"Gloamer/secret-choices.json", broken}},
            "secret-choices.json"},
    };

    delegate->store().add(clip("mine 1"));
    delegate->store().add(clip("mine 2"));
    delegate->tagStore().add("Work", "4A90E2");
    delegate->storeWriter().flush();
    // What an earlier import kept stays until an import has brought data that loads.
    test::writeFile(parked + "/history.json", history("kept by an earlier import"));
    const auto live = test::treeOf(data);
    const auto kept = test::treeOf(parked);
    ASSERT_TRUE(live.contains("history.json"));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = outside() + "/unreadable.zip";
        ASSERT_TRUE(test::makeZip(archive, c.members));
        sim.dialogs.alerts.clear();
        sim.dialogs.openPath = archive;
        NotificationLog posted(sim.notifications, {AppNotification::dataStoresReloaded});
        delegate->importData();
        ASSERT_TRUE(settle());
        ASSERT_EQ(sim.dialogs.alerts.size(), 1);
        EXPECT_EQ(sim.dialogs.alerts.first().title, "Import failed");
        EXPECT_EQ(sim.dialogs.alerts.first().informative,
            "This backup's " + c.file
                + " can't be read: it was made by a newer version of Gloamer or is damaged. Nothing was changed.");
        EXPECT_TRUE(posted.posted.isEmpty());
        EXPECT_EQ(contents(), (QStringList{"mine 2", "mine 1"}));
        EXPECT_EQ(tagNames(), QStringList{"Work"});
        delegate->storeWriter().flush();
        EXPECT_EQ(test::treeOf(data), live);
        EXPECT_EQ(test::treeOf(parked), kept);
        EXPECT_TRUE(
            QDir(QFileInfo(data).absolutePath()).entryList({"larkspin-import-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
        EXPECT_TRUE(monitor()->isStarted());
    }

    // A backup that reads, after the refusals: the user's data waits beside it.
    const QString archive = outside() + "/good.zip";
    ASSERT_TRUE(test::makeZip(archive, {{"Gloamer/history.json", good}, {"Gloamer/tags.json", "[]"}}));
    sim.dialogs.alerts.clear();
    sim.dialogs.openPath = archive;
    delegate->importData();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(sim.dialogs.alerts.isEmpty());
    EXPECT_EQ(contents(), QStringList{"from the backup"});
    EXPECT_TRUE(tagNames().isEmpty());
    EXPECT_EQ(test::treeOf(parked), live);
}

TEST_F(AppDelegateActionsTest, TheSettingsRowsReachTheDelegate)
{
    const SettingsEnvironment environment = makeSettingsEnvironment(*delegate);
    const SettingsActions& actions = environment.actions;
    ASSERT_TRUE(actions.reportBug && actions.exportBackup && actions.importBackup && actions.saveDebugLogs);
    actions.reportBug();
    ASSERT_NE(delegate->bugReportWindow(), nullptr);
    EXPECT_TRUE(delegate->bugReportWindow()->isVisible());

    actions.exportBackup();
    EXPECT_EQ(sim.dialogs.proposedNames, QStringList{"Gloamer-Backup.zip"});
    sim.dialogs.openPath.reset();
    actions.importBackup();
    ASSERT_TRUE(settle());
    actions.saveDebugLogs();
    EXPECT_EQ(sim.desktop.revealed.size(), 1);
    EXPECT_EQ(environment.loginItems, sim.platform().loginItems);
}

TEST_F(AppDelegateActionsTest, WithoutDialogsNoBackupOrReportRowIsOffered)
{
    delegate.reset();
    Platform platform = sim.platform();
    platform.dialogs = nullptr;
    const AppEnvironment base = sim.environment();
    delegate = std::make_unique<AppDelegate>(AppEnvironment{
        .dataDirectory = base.dataDirectory,
        .testRun = true,
        .platform = platform,
        .appIcons = base.appIcons,
        .fonts = base.fonts,
        .isAppInstalled = base.isAppInstalled,
        .desktopDirectory = base.desktopDirectory,
        .temporaryDirectory = base.temporaryDirectory,
    });
    delegate->launch();
    const SettingsActions actions = makeSettingsEnvironment(*delegate).actions;
    EXPECT_FALSE(actions.reportBug || actions.exportBackup || actions.importBackup);
    ASSERT_TRUE(actions.saveDebugLogs);
    delegate->showBugReport();
    EXPECT_EQ(delegate->bugReportWindow(), nullptr);
    actions.saveDebugLogs(); // still written, with nothing to reveal it
    EXPECT_EQ(QDir(desktop()).entryList({"Gloamer-debug-*.log"}, QDir::Files).size(), 1);
}

} // namespace
} // namespace gloamer
