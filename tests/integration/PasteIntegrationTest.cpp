#include "CaptureHarness.h"

#include "capture/Paster.h"
#include "platform/linux/LiveAccessibilityTrust.h"
#include "platform/linux/LiveKeySender.h"

namespace gloamer::test {
namespace {

class PasteIntegration : public CaptureHarness {
protected:
    void SetUp() override
    {
        CaptureHarness::SetUp();
        if (IsSkipped())
            return;
        keys = std::make_unique<LiveKeySender>();
        ASSERT_TRUE(keys->isAvailable()) << "XTest is missing";
        trust.requestTrust();
        ASSERT_TRUE(waitFor([&] { return trust.isTrusted(); }, "trust from the session's accessibility bus"));
        paster = std::make_unique<Paster>(*monitor, *keys, trust, *frontmost, *scheduler);
        ASSERT_TRUE(target.start(clientPath(), {QStringLiteral("paste-target")}));
        ASSERT_TRUE(target.waitForLine(QStringLiteral("ready"), 10000));
    }

    static ClipItem textClip(const QString& text)
    {
        ClipItem clip;
        clip.id = QUuid::createUuid();
        clip.content = text;
        clip.label = QStringLiteral("Text");
        clip.displayValue = text;
        clip.sourceAppName = QStringLiteral("Test");
        clip.date = QDateTime::currentDateTimeUtc();
        clip.meta = QStringLiteral("Text");
        return clip;
    }

    static QString clipboardText()
    {
        QProcess xclip;
        xclip.start(
            QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
        // xclip asks this process for the selection; keep serving it while waiting.
        EXPECT_TRUE(waitFor([&] { return xclip.state() == QProcess::NotRunning; }, "xclip reading the clipboard"));
        return QString::fromUtf8(xclip.readAllStandardOutput());
    }

    LiveAccessibilityTrust trust;
    std::unique_ptr<LiveKeySender> keys;
    std::unique_ptr<Paster> paster;
    ClientProcess target;
};

TEST_F(PasteIntegration, ClipPasteTypesTheClipIntoTheFocusedFieldOfAnotherClient)
{
    ASSERT_EQ(
        paster->activate(textClip(QStringLiteral("pasted through the engine"))), Paster::ClipPasteResult::started);
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:pasted through the engine"), 5000))
        << target.lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(clipboardText(), QStringLiteral("pasted through the engine"));
}

TEST_F(PasteIntegration, FrontmostApplicationIsTheFocusedClientAndAClipPasteGoesBackToTheRememberedWindow)
{
    const auto app = frontmost->frontmost();
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->pid, target.process.processId());
    EXPECT_EQ(app->bundleID, QStringLiteral("capture_test_client"));
    EXPECT_NE(app->window, 0u);
    frontmost->rememberActiveWindow();
    EXPECT_EQ(frontmost->rememberedWindow(), app->window);

    // Another window takes the focus, as the panel does when it opens.
    ClientProcess other;
    ASSERT_TRUE(other.start(clientPath(), {QStringLiteral("paste-target")}));
    ASSERT_TRUE(other.waitForLine(QStringLiteral("ready"), 10000));
    ASSERT_NE(frontmost->frontmost()->pid, target.process.processId());

    ASSERT_EQ(paster->activate(textClip(QStringLiteral("back where it came from"))), Paster::ClipPasteResult::started);
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:back where it came from"), 5000))
        << target.lines.join(QLatin1Char('|')).toStdString();
    other.process.write("sync\n");
    ASSERT_TRUE(other.waitForLine(QStringLiteral("synced")));
    for (const QString& line : std::as_const(other.lines))
        EXPECT_FALSE(line.startsWith(QStringLiteral("text:"))) << "the other window got " << line.toStdString();
}

TEST_F(PasteIntegration, MagicPasteTypesTheValueAndGivesTheUsersClipboardBack)
{
    ClientProcess owner;
    ASSERT_TRUE(owner.start(clientPath(),
        {QStringLiteral("copy"), QStringLiteral("the user's own copy"),
            QStringLiteral("text/html=<i>the user's own copy</i>")}));
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("owned"), 5000));
    ASSERT_TRUE(waitFor([&] { return !store->items().isEmpty(); }, "the user's copy in the history"));
    const qsizetype clips = store->items().size();

    ASSERT_EQ(paster->magicPaste(QStringLiteral("magic value"), true), Paster::MagicPasteResult::started);
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:magic value"), 5000))
        << target.lines.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(waitFor([&] { return !paster->isMagicPasting(); }, "the magic paste to end"));

    EXPECT_EQ(clipboardText(), QStringLiteral("the user's own copy"));
    EXPECT_EQ(pasteboard->data(QStringLiteral("text/html")), QByteArrayLiteral("<i>the user's own copy</i>"));
    // The next capture tick, at once rather than after its timer: it must find nothing new to capture.
    QCoreApplication::processEvents();
    monitor->poll();
    EXPECT_EQ(store->items().size(), clips) << "neither the staged value nor the restore was captured";

    // The restored clipboard is the program's own now: the next paste reads it from this process, over
    // the reader's connection, while the main thread serves it.
    target.lines.clear();
    ASSERT_EQ(paster->magicPaste(QStringLiteral("second value"), true), Paster::MagicPasteResult::started);
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:second value"), 5000))
        << target.lines.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(waitFor([&] { return !paster->isMagicPasting(); }, "the second magic paste to end"));
    EXPECT_EQ(clipboardText(), QStringLiteral("the user's own copy"));
    EXPECT_EQ(pasteboard->data(QStringLiteral("text/html")), QByteArrayLiteral("<i>the user's own copy</i>"));
}

TEST_F(PasteIntegration, AClipboardOwnerSlowToAnswerRefusesTheMagicPasteWithoutStallingTheMainThread)
{
    ClientProcess owner;
    ASSERT_TRUE(owner.start(clientPath(),
        {QStringLiteral("copy"), QStringLiteral("held by a slow owner"), QStringLiteral("--stall=3000")}));
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("owned"), 5000));
    // The capture's own read gives up on the owner first.
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("served:"), 5000, true));
    monitor->stop();
    const qint64 count = pasteboard->changeCount();

    MainThreadWatch watch;
    bool pasted = false;
    ASSERT_EQ(paster->magicPaste(QStringLiteral("never typed"), false, [&] { pasted = true; }),
        Paster::MagicPasteResult::started);
    ASSERT_TRUE(waitFor([&] { return !paster->isMagicPasting(); }, "the paste given up", 8000));
    EXPECT_EQ(pasteboard->changeCount(), count) << "the refused paste touched the clipboard";
    EXPECT_FALSE(pasted);
    EXPECT_EQ(paster->synthesisDepth(), 0);
    EXPECT_FALSE(monitor->isCaptureSuppressionOpen());
    target.process.write("sync\n");
    ASSERT_TRUE(target.waitForLine(QStringLiteral("synced")));
    for (const QString& line : std::as_const(target.lines))
        EXPECT_FALSE(line.startsWith(QStringLiteral("text:"))) << line.toStdString();
    // Qt's own clipboard would have waited on the owner for seconds; a loaded machine may pause the
    // loop a little, never this long.
    EXPECT_LT(watch.longestMs(), 500);
}

} // namespace
} // namespace gloamer::test
