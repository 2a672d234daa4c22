#include "BackupTestSupport.h"

#include "platform/sim/SimulatedDesktopServices.h"
#include "platform/sim/SimulatedDialogs.h"
#include "platform/sim/SimulatedScheduler.h"
#include "platform/sim/SimulatedScreenCapture.h"
#include "services/BugReportActions.h"
#include "services/BugReportView.h"
#include "design/AppFont.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace gloamer {
namespace {

class BugReportActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir().mkpath(root.filePath("Desktop"));
        makeActions(root.filePath("Desktop"));
    }
    void makeActions(const QString& desktopPath)
    {
        actions = std::make_unique<BugReportActions>(BugReportActions::Services{
            capture, dialogs, desktop, scheduler, fonts, desktopPath, root.filePath("tmp"), [this] { ++snapshots; }});
        QDir().mkpath(root.filePath("tmp"));
        actions->showBugReport();
    }

    FontLibrary fonts{test::stagedFonts()};
    QTemporaryDir root;
    SimulatedScreenCapture capture;
    SimulatedDialogs dialogs;
    SimulatedDesktopServices desktop;
    SimulatedScheduler scheduler;
    int snapshots = 0;
    std::unique_ptr<BugReportActions> actions;
};

TEST_F(BugReportActionsTest, CaptureHidesTheWindowAndBringsItBackWithTheScreenshot)
{
    QImage region(30, 20, QImage::Format_RGB32);
    region.fill(Qt::blue);
    struct Case {
        const char* name;
        std::optional<QImage> image;
        bool saved;
    };
    const Case cases[] = {{"region", region, true}, {"escape", std::nullopt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::optional<QString>> answer;
        actions->captureScreenshot([&](std::optional<QString> path) { answer = path; });
        EXPECT_FALSE(actions->window()->isVisible());
        ASSERT_TRUE(capture.isSelecting());
        capture.finish(c.image);
        EXPECT_TRUE(actions->window()->isVisible());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->has_value(), c.saved);
        if (c.saved) {
            EXPECT_EQ(QImage(**answer).size(), QSize(30, 20));
        }
    }
}

TEST_F(BugReportActionsTest, ASubmittedReportIsRevealedAndTheWindowHides)
{
    actions->submitBugReport("It broke", {});
    EXPECT_EQ(snapshots, 1);
    ASSERT_EQ(desktop.revealed.size(), 1);
    EXPECT_TRUE(desktop.revealed.first().endsWith(".zip"));
    EXPECT_TRUE(QFileInfo::exists(desktop.revealed.first()));
    EXPECT_FALSE(actions->window()->isVisible());
}

TEST_F(BugReportActionsTest, AMissingDesktopIsMadeForTheReportAndTheLog)
{
    const QString fresh = root.filePath("fresh-home/Desktop");
    makeActions(fresh);
    actions->submitBugReport("It broke", {});
    actions->exportDebugLogs();
    ASSERT_EQ(desktop.revealed.size(), 2);
    EXPECT_EQ(QFileInfo(desktop.revealed.at(0)).absolutePath(), fresh);
    EXPECT_TRUE(desktop.revealed.at(0).endsWith(".zip"));
    EXPECT_EQ(QFileInfo(desktop.revealed.at(1)).absolutePath(), fresh);
    EXPECT_TRUE(QFileInfo(desktop.revealed.at(1)).fileName().startsWith("Gloamer-debug-"));
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

TEST_F(BugReportActionsTest, AReportThatCannotBeWrittenSaysSoAndLeavesTheWindowOpen)
{
    test::writeFile(root.filePath("blocked"), "a file where the home folder should be");
    makeActions(root.filePath("blocked/Desktop"));
    actions->submitBugReport("It broke", {});
    EXPECT_TRUE(desktop.revealed.isEmpty());
    EXPECT_TRUE(actions->window()->isVisible());
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts.first().title, "Couldn't create the bug report");
    EXPECT_TRUE(dialogs.alerts.first().informative.contains(root.filePath("blocked/Desktop")));

    actions->exportDebugLogs();
    EXPECT_TRUE(desktop.revealed.isEmpty());
    ASSERT_EQ(dialogs.alerts.size(), 2);
    EXPECT_EQ(dialogs.alerts.last().title, "Couldn't save the debug log");
}

} // namespace
} // namespace gloamer
