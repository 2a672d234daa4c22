#include "BackupTestSupport.h"
#include "support/TestSupport.h"

#include "platform/sim/SimulatedDialogs.h"
#include "platform/sim/SimulatedScheduler.h"
#include "services/BackupActions.h"
#include "services/ImportSwap.h"
#include "stores/StoreWriter.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace gloamer {
namespace {

class BackupActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        data = root.filePath("Gloamer");
        test::writeFile(data + "/history.json", "[old]");
        test::writeFile(data + "/images/1.png", "png");
        QDir().mkpath(root.filePath("out"));
        actions = std::make_unique<BackupActions>(dialogs, scheduler, writer, data,
            BackupActions::Hooks{[this] { events << "pause"; }, [this] { events << "resume"; },
                [this] {
                    events << "reload";
                    writer.save(
                        data + "/history.json", "history", [] { return StoreFile::Encoded(QByteArray("[reloaded]")); });
                },
                {}});
    }
    // Lets the worker finish and hands its result to the main thread.
    testing::AssertionResult settle()
    {
        return test::waitFor(
            [&] {
                scheduler.runDue();
                return !actions->isBusy();
            },
            "the archive work to finish", 20'000);
    }
    QStringList leftovers(const QString& folder) const
    {
        return QDir(folder).entryList({".gloamer-export-*"}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir root;
    QString data;
    SimulatedDialogs dialogs;
    SimulatedScheduler scheduler;
    StoreWriter writer;
    QStringList events;
    std::unique_ptr<BackupActions> actions;
};

TEST_F(BackupActionsTest, ExportReplacesTheChosenFileOnlyWithAWholeArchive)
{
    const QString destination = root.filePath("out/Gloamer-Backup.zip");
    test::writeFile(destination, "an older backup");
    dialogs.savePath = destination;
    QSignalSpy finished(actions.get(), &BackupActions::exportFinished);
    actions->exportData();
    EXPECT_TRUE(dialogs.progressShown);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(dialogs.progressShown);
    EXPECT_EQ(dialogs.proposedNames, QStringList{"Gloamer-Backup.zip"});
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_TRUE(test::treeOf(root.filePath("out")).value("Gloamer-Backup.zip").startsWith("PK"));
    EXPECT_TRUE(leftovers(root.filePath("out")).isEmpty());
}

// A save made while an export walks the data lands once the archive is in place, so the archive never
// holds a history from after the files it took (a large text's file written or deleted meanwhile).
TEST_F(BackupActionsTest, ASaveDuringAnExportWaitsForTheArchive)
{
    const QString destination = root.filePath("out/Gloamer-Backup.zip");
    dialogs.savePath = destination;
    actions->exportData();
    std::atomic<int> archiveThere = -1;
    writer.save(data + "/history.json", "history", [&] {
        archiveThere = QFile::exists(destination);
        return StoreFile::Encoded(QByteArray("[during export]"));
    });
    ASSERT_TRUE(settle());
    writer.flush();
    EXPECT_EQ(archiveThere, 1) << "the save ran before the archive was complete";
    EXPECT_EQ(test::treeOf(data).value("history.json"), "[during export]");
}

// When the program must end (the session ends, the display goes) during an export, the copies made
// since it began are written: the export is given up, leaving no archive and no partial file.
class BackupActionsAbandonTest : public BackupActionsTest, public testing::WithParamInterface<bool> { };

TEST_P(BackupActionsAbandonTest, AnExportGivenUpAtTheEndLetsItsHeldSavesThrough)
{
    const QString destination = root.filePath("out/Gloamer-Backup.zip");
    dialogs.savePath = destination;
    QSignalSpy finished(actions.get(), &BackupActions::exportFinished);
    actions->exportData();
    writer.save(data + "/history.json", "history", [] { return StoreFile::Encoded(QByteArray("[during export]")); });
    // Given up while the archive is made, and after it was made but before the program heard.
    if (GetParam())
        QThreadPool::globalInstance()->waitForDone();
    actions->abandonExport();
    writer.flush();
    EXPECT_EQ(test::treeOf(data).value("history.json"), "[during export]");
    EXPECT_FALSE(actions->isBusy());
    EXPECT_FALSE(dialogs.progressShown);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    QThreadPool::globalInstance()->waitForDone();
    scheduler.runDue();
    EXPECT_FALSE(QFile::exists(destination));
    EXPECT_TRUE(leftovers(root.filePath("out")).isEmpty());
    EXPECT_EQ(finished.size(), 1);
    // The next export is not stopped by the one given up.
    actions->exportData();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(test::treeOf(root.filePath("out")).value("Gloamer-Backup.zip").startsWith("PK"));
}

INSTANTIATE_TEST_SUITE_P(WorkerStillAtWorkOrThrough, BackupActionsAbandonTest, testing::Bool());

TEST_F(BackupActionsTest, AnExportNamedWithoutTheExtensionGetsIt)
{
    struct Case {
        const char* chosen;
        const char* written;
    };
    const Case cases[] = {
        {"out/My backup", "My backup.zip"},
        {"out/backup.2024", "backup.2024.zip"},
        {"out/Upper.ZIP", "Upper.ZIP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        dialogs.savePath = root.filePath(c.chosen);
        actions->exportData();
        ASSERT_TRUE(settle());
        EXPECT_TRUE(dialogs.alerts.isEmpty());
    }
    QStringList written;
    for (const Case& c : cases)
        written << c.written;
    written.sort();
    QStringList found = QDir(root.filePath("out")).entryList(QDir::Files | QDir::Hidden);
    found.sort();
    EXPECT_EQ(found, written);
}

TEST_F(BackupActionsTest, AFailedExportLeavesTheDestinationAndNoTemporaryFile)
{
    const QString inside = data + "/images/Gloamer-Backup.zip";
    dialogs.savePath = inside;
    actions->exportData();
    ASSERT_TRUE(settle());
    EXPECT_EQ(dialogs.alerts,
        (QList<SimulatedDialogs::Alert>{{"Export failed", "Choose a place outside Gloamer's data folder."}}));
    EXPECT_TRUE(leftovers(data + "/images").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(inside));

    dialogs.alerts.clear();
    dialogs.savePath.reset();
    actions->exportData();
    EXPECT_FALSE(actions->isBusy());
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

TEST_F(BackupActionsTest, ImportSwapsWithCapturePausedAndReloadsWhileTheWriterIsHeld)
{
    const QString archive = root.filePath("backup.zip");
    ASSERT_TRUE(test::makeZip(archive, {{"Gloamer/history.json", "[]"}}));
    dialogs.openPath = archive;
    QSignalSpy finished(actions.get(), &BackupActions::importFinished);
    actions->importData();
    ASSERT_TRUE(settle());
    EXPECT_EQ(dialogs.confirmations, QStringList{"Replace all current data with this backup?"});
    EXPECT_EQ(events, (QStringList{"pause", "reload", "resume"}));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    writer.flush();
    EXPECT_EQ(test::treeOf(data), (QMap<QString, QByteArray>{{"history.json", "[reloaded]"}}));
    EXPECT_EQ(test::treeOf(ImportSwap::parkedPath(data)).value("history.json"), "[old]");
}

TEST_F(BackupActionsTest, ALongImportShowsItsProgressAndCanBeCancelled)
{
    constexpr qint64 mib = qint64(1) << 20;
    const QString archive = root.filePath("large.zip");
    ASSERT_TRUE(test::makeInflatingZip(archive, {{"Gloamer/history.json", "[]"}}, "Gloamer/big", 24 * mib, 24 * mib));
    dialogs.openPath = archive;
    QSignalSpy finished(actions.get(), &BackupActions::importFinished);

    actions->importData();
    ASSERT_TRUE(settle());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    ASSERT_GE(dialogs.progress.size(), 2);
    EXPECT_EQ(dialogs.progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(dialogs.progress.cbegin(), dialogs.progress.cend()));

    // Cancelled at once: the data stays as it is, no alert, nothing left beside it.
    writer.flush();
    const auto before = test::treeOf(data);
    events.clear();
    finished.clear();
    ASSERT_TRUE(
        test::makeInflatingZip(archive, {{"Gloamer/history.json", "[]"}}, "Gloamer/big", 1024 * mib, 1024 * mib));
    actions->importData();
    ASSERT_TRUE(dialogs.progressShown);
    ASSERT_TRUE(dialogs.cancelProgress);
    dialogs.cancelProgress();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(dialogs.progressShown);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_EQ(events, (QStringList{"pause", "resume"}));
    writer.flush();
    EXPECT_EQ(test::treeOf(data), before);
    EXPECT_TRUE(QDir(root.path()).entryList({"larkspin-import-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
}

TEST_F(BackupActionsTest, ImportThatDoesNotHappenChangesNothing)
{
    const QString hostile = root.filePath("hostile.zip");
    ASSERT_TRUE(test::makeZip(hostile, {{"Gloamer/history.json", "[]"}, {"Gloamer/../x", "x"}}));
    struct Case {
        const char* name;
        std::optional<QString> archive;
        bool confirmed;
        QList<SimulatedDialogs::Alert> alerts;
        // From the question on, capture waits for the import; it takes up again when the import does
        // not happen, with nothing reloaded.
        QStringList events;
    };
    const Case cases[] = {
        {"no file chosen", std::nullopt, true, {}, {}},
        {"not confirmed", hostile, false, {}, {"pause", "resume"}},
        {"refused", hostile, true,
            {{"Import failed", "That backup can't be imported safely (name leaves its folder: Gloamer/../x)."}},
            {"pause", "resume"}},
    };
    const auto before = test::treeOf(data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.alerts.clear();
        dialogs.openPath = c.archive;
        dialogs.confirmAnswer = c.confirmed;
        actions->importData();
        ASSERT_TRUE(settle());
        EXPECT_EQ(dialogs.alerts, c.alerts);
        EXPECT_EQ(events, c.events);
        events.clear();
        EXPECT_EQ(test::treeOf(data), before);
    }
}

} // namespace
} // namespace gloamer
