#include "BackupTestSupport.h"

#include "services/BugReportView.h"
#include "design/AppFont.h"
#include "design/Symbols.h"
#include "support/TestEnvironment.h"
#include "services/ScreenshotFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMimeData>
#include <QPushButton>
#include <QProcess>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace gloamer {
namespace {

class BugReportViewTest : public ::testing::Test {
protected:
    BugReportViewTest()
        : view({[this](auto done) { captureDone = std::move(done); }, [this] { return picked; },
                   [this](const QString& description, const QStringList& shots) {
                       submitted << description;
                       submittedShots = shots;
                   },
                   [this] { ++cancels; }},
            fonts)
    {
    }
    std::unique_ptr<QMimeData> files(const QStringList& names)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& name : names)
            urls << (name.contains(':') ? QUrl(name) : QUrl::fromLocalFile(root.filePath(name)));
        data->setUrls(urls);
        return data;
    }
    bool showsPlaceholder() const { return view.findChild<QStackedWidget*>()->currentIndex() == 0; }

    FontLibrary fonts{test::stagedFonts()};
    QTemporaryDir root;
    std::function<void(std::optional<QString>)> captureDone;
    QStringList picked;
    QStringList submitted;
    QStringList submittedShots;
    int cancels = 0;
    BugReportView view;
};

TEST_F(BugReportViewTest, DropsAddImageFilesByTheirExtension)
{
    struct Case {
        const char* name;
        QStringList dropped;
        bool accepted;
        QStringList added;
    };
    const Case cases[] = {
        {"image and text", {"a.png", "notes.txt"}, true, {"a.png"}},
        {"text only", {"notes.txt"}, true, {}},
        {"upper-case extension", {"B.JPG"}, true, {"B.JPG"}},
        {"no file", {"https://example.com/c.png"}, false, {}},
        {"nothing", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (!view.screenshots().isEmpty())
            view.removeScreenshot(0);
        EXPECT_EQ(view.handleDrop(*files(c.dropped)), c.accepted);
        QStringList expected;
        for (const QString& name : c.added)
            expected << root.filePath(name);
        EXPECT_EQ(view.screenshots(), expected);
        EXPECT_EQ(showsPlaceholder(), expected.isEmpty());
    }
}

TEST_F(BugReportViewTest, ButtonsAndTheRemoveControlShowTheirSymbols)
{
    const QColor text = view.palette().color(QPalette::ButtonText);
    for (const auto& [name, symbol] : {std::pair{"capture", u"camera.viewfinder"}, std::pair{"addImage", u"photo"}}) {
        SCOPED_TRACE(name);
        auto* button = view.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        ASSERT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32),
            Symbols::pixmap(symbol, 16, text).toImage().convertToFormat(QImage::Format_ARGB32));
    }

    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(root.filePath("shot.png")));
    picked = {root.filePath("shot.png")};
    view.pickFiles();
    auto* remove = view.findChild<QAbstractButton*>(QStringLiteral("remove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->text().isEmpty());
    EXPECT_EQ(remove->size(), QSize(15, 15));
    // The crossed circle drawn white over a dark disc: white at its middle, dark beside the cross.
    const QImage drawn = remove->grab().toImage();
    const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    EXPECT_GT(middle.lightness(), 200);
    const QColor beside = drawn.pixelColor(drawn.width() / 2, drawn.height() / 4);
    EXPECT_LT(beside.lightness(), 130);
    remove->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.screenshots().isEmpty());
}

TEST_F(BugReportViewTest, TheEmptyStripIsFramedWithDashesOfFive)
{
    view.resize(480, 560);
    auto* placeholder = view.findChild<QWidget*>(QStringLiteral("placeholder"));
    ASSERT_NE(placeholder, nullptr);
    placeholder->resize(440, 88);
    const QImage drawn = placeholder->grab().toImage();
    // Along the middle of the top edge: runs of ink and of gaps, each 5 points long.
    QList<int> runs;
    bool ink = false;
    int length = 0;
    for (int x = 40; x < drawn.width() - 40; ++x) {
        // Ink where the edge differs from the ground just inside it.
        const QRgb edge = drawn.pixel(x, 0);
        const QRgb ground = drawn.pixel(x, 4);
        const int difference = std::abs(qRed(edge) - qRed(ground)) + std::abs(qGreen(edge) - qGreen(ground))
            + std::abs(qBlue(edge) - qBlue(ground)) + std::abs(qAlpha(edge) - qAlpha(ground));
        const bool here = difference > 24;
        if (here == ink) {
            ++length;
            continue;
        }
        runs << length;
        ink = here;
        length = 1;
    }
    ASSERT_GE(runs.size(), 10);
    // The first run may be cut; the rest are whole.
    for (qsizetype i = 1; i < runs.size(); ++i)
        EXPECT_NEAR(runs[i], 5, 1) << i;
}

TEST_F(BugReportViewTest, TheSymbolsFollowALightOrDarkPalette)
{
    QImage red(200, 120, QImage::Format_RGB32);
    red.fill(QColor(220, 60, 40));
    ASSERT_TRUE(red.save(root.filePath("shot.png")));
    const QPalette original = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QPalette palette = original;
        const QColor window = dark ? QColor(0x1c, 0x1c, 0x23) : QColor(0xf3, 0xf3, 0xf6);
        const QColor text = dark ? QColor(0xf4, 0xf4, 0xf8) : QColor(0x1c, 0x1c, 0x22);
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::Base, dark ? QColor(0x2a, 0x2a, 0x33) : Qt::white);
        palette.setColor(QPalette::Button, dark ? QColor(0x3a, 0x3a, 0x44) : QColor(0xe8, 0xe8, 0xee));
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, text);
        palette.setColor(QPalette::PlaceholderText, dark ? QColor(0xeb, 0xeb, 0xf5, 163) : QColor(0x3c, 0x3c, 0x43, 199));
        // As the desktop's theme hands it to the whole application.
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();
        auto* capture = view.findChild<QPushButton*>(QStringLiteral("capture"));
        ASSERT_NE(capture, nullptr);
        EXPECT_EQ(capture->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32),
            Symbols::pixmap(u"camera.viewfinder", 16, text).toImage().convertToFormat(QImage::Format_ARGB32));
        // For looking at: a window made under this palette, as at a launch, empty and with a screenshot.
        BugReportView fresh({{}, [&] { return QStringList{root.filePath("shot.png")}; }, {}, {}}, fonts);
        fresh.resize(480, 560);
        QCoreApplication::processEvents();
        const QString name = dark ? "dark" : "light";
        fresh.grab().save(QDir::temp().filePath("gloamer-bug-report-" + name + "-empty.png"));
        fresh.pickFiles();
        QCoreApplication::processEvents();
        fresh.grab().save(QDir::temp().filePath("gloamer-bug-report-" + name + ".png"));
    }
}

TEST_F(BugReportViewTest, OnlyARegularFileIsReadForItsThumbnail)
{
    test::PipeWatch pipe(root.filePath("x.png"));
    ASSERT_TRUE(pipe.made());
    ASSERT_TRUE(QFile::link("/dev/zero", root.filePath("zero.png")));
    picked = {root.filePath("x.png"), root.filePath("zero.png")};
    view.pickFiles();
    // Both stay attached, as grey tiles, and neither was opened.
    EXPECT_EQ(view.screenshots(), picked);
    EXPECT_FALSE(pipe.wasOpened());
}

TEST_F(BugReportViewTest, RemovingTheSecondOfThreeKeepsTheOthersInOrder)
{
    picked = {"/s/1.png", "/s/2.png", "/s/3.png"};
    view.pickFiles();
    view.removeScreenshot(1);
    EXPECT_EQ(view.screenshots(), (QStringList{"/s/1.png", "/s/3.png"}));
}

TEST_F(BugReportViewTest, CaptureGreysOutUntilItsAnswerArrives)
{
    view.capture();
    EXPECT_TRUE(view.isCapturing());
    view.capture(); // ignored while one runs
    ASSERT_TRUE(captureDone);
    std::exchange(captureDone, nullptr)(std::nullopt);
    EXPECT_FALSE(view.isCapturing());
    EXPECT_TRUE(view.screenshots().isEmpty());
    view.capture();
    std::exchange(captureDone, nullptr)(QStringLiteral("/tmp/glbug-1.png"));
    EXPECT_EQ(view.screenshots(), QStringList{"/tmp/glbug-1.png"});
}

TEST_F(BugReportViewTest, EscapeCancelsAndReturnSubmitsKeepingTheContent)
{
    picked = {"/s/1.png"};
    view.pickFiles();
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{""});
    EXPECT_EQ(submittedShots, QStringList{"/s/1.png"});
    EXPECT_EQ(view.screenshots(), QStringList{"/s/1.png"});
}

TEST(ScreenshotFolderTest, PrivateFolderEmptiedAtStartAndEnd)
{
    QTemporaryDir base;
    QString saved;
    {
        ScreenshotFolder folder(base.path());
        test::writeFile(folder.path() + "/glbug-old.png", "from a crashed session");
        ScreenshotFolder again(base.path());
        EXPECT_TRUE(QDir(again.path()).isEmpty());
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        const auto path = again.save(image);
        ASSERT_TRUE(path);
        saved = *path;
        EXPECT_TRUE(QFileInfo(saved).fileName().startsWith("glbug-"));
        EXPECT_EQ(test::modeOf(again.path()), 0700);
        EXPECT_EQ(test::modeOf(saved), 0600);
        EXPECT_EQ(QImage(saved).size(), QSize(4, 3));
    }
    EXPECT_FALSE(QFileInfo::exists(saved));
}

TEST(ScreenshotFolderTest, LaunchRemovesOnlyTheFoldersOfInstancesNoLongerRunning)
{
    QTemporaryDir base;
    const QString prefix = base.path() + "/gloamer-screenshots-" + QString::number(::getuid());
    QProcess ended;
    ended.start("true");
    ASSERT_TRUE(ended.waitForFinished(5000));
    QProcess running;
    running.start("sleep", {"30"});
    ASSERT_TRUE(running.waitForStarted(5000));
    const auto stopRunning = qScopeGuard([&] {
        running.kill();
        running.waitForFinished(5000);
    });
    const QString crashed = prefix + '-' + QString::number(ended.processId());
    const QString live = prefix + '-' + QString::number(running.processId());
    for (const QString& folder : {crashed, live, prefix}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        test::writeFile(folder + "/glbug-shot.png", "a capture");
    }

    ScreenshotFolder folder(base.path());
    EXPECT_FALSE(QFileInfo::exists(crashed));
    EXPECT_FALSE(QFileInfo::exists(prefix));
    // Another running instance may still attach its shot to a report.
    EXPECT_TRUE(QFileInfo::exists(live + "/glbug-shot.png"));
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

} // namespace
} // namespace gloamer
