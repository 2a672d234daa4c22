#include "BackupTestSupport.h"

#include "services/BugReport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace gloamer {
namespace {

TEST(BugReportTest, MarkdownBody)
{
    struct Case {
        const char* name;
        QString description;
        QStringList files;
        QString expected;
    };
    const QString tail = "## Environment & debug log\n\n```\nLOG\n```\n";
    const Case cases[] = {
        {"blank", " \n\t ", {}, "# Gloamer bug report\n\n## What went wrong\n\n_(no description provided)_\n\n" + tail},
        {"trimmed text", "\n It broke. \n", {}, "# Gloamer bug report\n\n## What went wrong\n\nIt broke.\n\n" + tail},
        {"two screenshots", "x", {"screenshot-1.png", "screenshot-3.JPG"},
            "# Gloamer bug report\n\n## What went wrong\n\nx\n\n## Screenshots\n\n"
            "### Screenshot 1\n\n![screenshot 1](screenshot-1.png)\n\n"
            "### Screenshot 2\n\n![screenshot 2](screenshot-3.JPG)\n\n"
                + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BugReport::markdownBody(c.description, c.files, "LOG\n"), c.expected);
    }
}

class BugReportFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        desktop = root.filePath("Desktop");
        QDir().mkpath(desktop);
        test::writeFile(root.filePath("shot.JPG"), "jpeg bytes");
        test::writeFile(root.filePath("noext"), "png bytes");
        test::writeFile(root.filePath("odd.p)ng"), "odd bytes");
    }
    BugReport::Environment environment() const
    {
        return {desktop, QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7)), "LOG\n"};
    }

    QTemporaryDir root;
    QString desktop;
};

TEST_F(BugReportFolderTest, CopiesWhatItCanPrivatelyAndZipsTheFolder)
{
    const auto result = BugReport::create("It broke",
        {root.filePath("shot.JPG"), root.filePath("missing.png"), root.filePath("noext"), root.filePath("odd.p)ng")},
        environment());
    ASSERT_TRUE(result);
    const QString name = "Gloamer-bug-2025-03-04-050607";
    EXPECT_EQ(result->folder, desktop + "/" + name);
    EXPECT_EQ(result->screenshotCount, 3);
    const auto tree = test::treeOf(result->folder);
    EXPECT_EQ(tree.keys(), (QStringList{"report.md", "screenshot-1.JPG", "screenshot-3.png", "screenshot-4.png"}));
    EXPECT_EQ(tree.value("screenshot-1.JPG"), "jpeg bytes");
    EXPECT_TRUE(tree.value("report.md").contains("### Screenshot 3\n\n![screenshot 3](screenshot-4.png)"));
    EXPECT_EQ(test::modeOf(result->folder), 0700);
    for (const QString& file : tree.keys())
        EXPECT_EQ(test::modeOf(result->folder + "/" + file), 0600) << file.toStdString();

    ASSERT_TRUE(result->zip);
    EXPECT_EQ(*result->zip, desktop + "/" + name + ".zip");
    QProcess python;
    python.start("/usr/bin/python3",
        {"-c", "import sys, zipfile\nprint(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))", *result->zip});
    ASSERT_TRUE(python.waitForFinished());
    EXPECT_EQ(python.readAllStandardOutput().trimmed(),
        "['" + name.toUtf8() + "/', '" + name.toUtf8() + "/report.md', '" + name.toUtf8() + "/screenshot-1.JPG', '"
            + name.toUtf8() + "/screenshot-3.png', '" + name.toUtf8() + "/screenshot-4.png']");
}

TEST_F(BugReportFolderTest, OnlyRegularFilesAreCopied)
{
    // A pipe named like a picture, and links to a device and to a picture.
    test::PipeWatch pipe(root.filePath("x.png"));
    ASSERT_TRUE(pipe.made());
    ASSERT_TRUE(QFile::link("/dev/null", root.filePath("device.png")));
    test::writeFile(root.filePath("real.png"), "png bytes");
    ASSERT_TRUE(QFile::link(root.filePath("real.png"), root.filePath("linked.png")));
    const auto result = BugReport::create("x",
        {root.filePath("x.png"), root.filePath("device.png"), root.filePath("linked.png")}, environment());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->screenshotCount, 1);
    const auto tree = test::treeOf(result->folder);
    EXPECT_EQ(tree.keys(), (QStringList{"report.md", "screenshot-3.png"}));
    EXPECT_EQ(tree.value("screenshot-3.png"), "png bytes");
}

TEST_F(BugReportFolderTest, ReportsInTheSameSecondGetTheirOwnNames)
{
    QStringList folders;
    for (const char* description : {"first", "second", "third"}) {
        const auto result = BugReport::create(description, {}, environment());
        ASSERT_TRUE(result);
        folders << QFileInfo(result->folder).fileName();
        ASSERT_TRUE(result->zip);
    }
    EXPECT_EQ(folders,
        (QStringList{
            "Gloamer-bug-2025-03-04-050607", "Gloamer-bug-2025-03-04-050607-2", "Gloamer-bug-2025-03-04-050607-3"}));
    EXPECT_TRUE(test::treeOf(desktop + "/" + folders.first()).value("report.md").contains("first"));
}

TEST_F(BugReportFolderTest, AMissingDesktopIsMadeAndOneThatCannotBeSaysWhy)
{
    auto environment = this->environment();
    environment.desktop = root.filePath("home/Desktop");
    const auto made = BugReport::create("x", {}, environment);
    ASSERT_TRUE(made) << made.error().toStdString();
    EXPECT_EQ(QFileInfo(made->folder).absolutePath(), environment.desktop);
    ASSERT_TRUE(made->zip);
    EXPECT_TRUE(QFileInfo(*made->zip).isFile());

    test::writeFile(root.filePath("blocked"), "a file where the Desktop should be");
    environment.desktop = root.filePath("blocked/Desktop");
    const auto refused = BugReport::create("x", {}, environment);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().isEmpty());
}

} // namespace
} // namespace gloamer
