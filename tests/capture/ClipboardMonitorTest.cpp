#include "CaptureFixture.h"
#include "UniformPng.h"

#include "core/DebugLog.h"

#include <QBuffer>
#include <QDir>
#include <QtEndian>

#include <zlib.h>
#include <QFileInfo>

namespace gloamer::test {
namespace {

using ClipboardMonitorTest = CaptureFixture;

TEST_F(ClipboardMonitorTest, CapturesCopiedTextAsClassifiedScoredClip)
{
    monitor->start();
    const QDateTime copiedAt = scheduler.now();
    pasteboard.simulateCopyText(QStringLiteral("https://example.com/docs"));
    tick();

    ASSERT_EQ(store->items().size(), 1);
    const ClipItem& clip = store->items().front();
    EXPECT_EQ(clip.content, QStringLiteral("https://example.com/docs"));
    EXPECT_EQ(clip.renderType, RenderType::link);
    EXPECT_EQ(clip.sourceAppName, QStringLiteral("Editor"));
    EXPECT_EQ(clip.sourceBundleID, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(clip.date, copiedAt) << "captured on the owner-change notice, not at the next poll";
    ASSERT_TRUE(clip.secret.has_value());
    EXPECT_EQ(clip.secret->modelVersion, 1);
    EXPECT_FALSE(clip.secret->fromOtherDevice);
    EXPECT_FALSE(clip.secret->choice.has_value());
    EXPECT_FALSE(clip.secret->assessedLater);
    EXPECT_EQ(monitor->lastActivityAt(), copiedAt);
}

TEST_F(ClipboardMonitorTest, OwnerChangeNoticeCapturesWithoutWaitingForThePoll)
{
    monitor->start();
    pasteboard.simulateCopyText(QStringLiteral("captured at once"));
    scheduler.runDue();
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_EQ(store->items().front().content, QStringLiteral("captured at once"));
}

TEST_F(ClipboardMonitorTest, NothingHappensBeforeStartOrAfterStop)
{
    pasteboard.simulateCopyText(QStringLiteral("early"));
    scheduler.advance(2000);
    EXPECT_TRUE(store->items().isEmpty());

    monitor->start();
    monitor->start();
    EXPECT_EQ(scheduler.pendingCount(), 0) << "nothing wakes the program while nobody copies";
    monitor->stop();
    pasteboard.simulateCopyText(QStringLiteral("while stopped"));
    scheduler.advance(2000);
    EXPECT_TRUE(store->items().isEmpty());
}

TEST_F(ClipboardMonitorTest, CopyMadeBeforeTheMonitorExistedIsNeverCaptured)
{
    pasteboard.simulateCopyText(QStringLiteral("old copy"));
    ClipboardMonitor fresh(*store, pasteboard, reader, frontmost, scheduler);
    fresh.start();
    scheduler.advance(2000);
    EXPECT_TRUE(store->items().isEmpty());
}

TEST_F(ClipboardMonitorTest, WhitespaceOnlyCopyCapturesNothingButIsSeen)
{
    monitor->start();
    pasteboard.simulateCopyText(QStringLiteral("  \n\t \n"));
    tick();
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_FALSE(monitor->lastClipboardSuppressed());
    EXPECT_EQ(monitor->lastChangeCount(), pasteboard.changeCount());
}

TEST_F(ClipboardMonitorTest, BlankTextBesideAnImageGivesTheImage)
{
    monitor->start();
    PasteboardContent content = PasteboardContent::fromText(QStringLiteral(" \n"));
    content.image = picture(30, 10);
    pasteboard.simulateCopy(content);
    tick();
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_EQ(store->items().front().renderType, RenderType::image);
    EXPECT_EQ(store->items().front().displayValue, QStringLiteral("30 \u00D7 10"));
}

TEST_F(ClipboardMonitorTest, ImageOfferedInAnotherFormatIsStoredAsPng)
{
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        picture(24, 12).save(&buffer, "BMP");
    }
    PasteboardContent content;
    content.set(QStringLiteral("image/bmp"), bmp);
    monitor->start();
    pasteboard.simulateCopy(content);
    tick();
    ASSERT_EQ(store->items().size(), 1);
    const ClipItem clip = store->items().front();
    EXPECT_EQ(clip.displayValue, QStringLiteral("24 \u00D7 12"));
    ASSERT_TRUE(clip.imageFileName.has_value());
    EXPECT_TRUE(clip.imageFileName->endsWith(QStringLiteral(".png")));
}

// The owner answers the read late; meanwhile the main thread goes on.
struct LateAnswerCase {
    const char* name;
    std::function<void(ClipboardMonitor&, SimulatedPasteboard&)> meanwhile;
    bool timedOut;
    QStringList captured;
};

class ClipboardMonitorLateAnswer : public CaptureFixture, public testing::WithParamInterface<LateAnswerCase> { };

TEST_P(ClipboardMonitorLateAnswer, OnlyAnAnswerStillCurrentIsTaken)
{
    monitor->start();
    reader.setSilent(true);
    const QDateTime copiedAt = scheduler.now();
    pasteboard.simulateCopyText(QStringLiteral("first copy"));
    tick();
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_FALSE(monitor->currentChange()) << "nothing is known of the copy before its answer";
    ASSERT_EQ(reader.pendingCount(), 1);

    GetParam().meanwhile(*monitor, pasteboard);
    scheduler.advance(3000);
    reader.answerPending(GetParam().timedOut);
    scheduler.runDue();

    QStringList contents;
    for (const ClipItem& clip : store->items())
        contents << clip.content;
    EXPECT_EQ(contents, GetParam().captured);
    if (contents == QStringList{QStringLiteral("first copy")}) {
        EXPECT_EQ(store->items().front().date, copiedAt) << "dated when the change was seen";
        ASSERT_TRUE(monitor->currentChange());
        EXPECT_EQ(monitor->currentChange()->text, QStringLiteral("first copy"));
        // The change keeps the clip's own text, not a second copy of a copy that may be very large.
        EXPECT_TRUE(monitor->currentChange()->text->sharesBufferWith(store->items().front().content));
    }

    // Whatever happened, the next copy is captured as usual.
    reader.setSilent(false);
    pasteboard.simulateCopyText(QStringLiteral("next copy"));
    tick();
    ASSERT_FALSE(store->items().isEmpty());
    EXPECT_EQ(store->items().front().content, QStringLiteral("next copy"));
}

const LateAnswerCase lateAnswerCases[] = {
    {"answered", [](ClipboardMonitor&, SimulatedPasteboard&) {}, false, {QStringLiteral("first copy")}},
    {"never_answered", [](ClipboardMonitor&, SimulatedPasteboard&) {}, true, {}},
    // Both reads are answered with the newer copy; it is taken once, for its own change.
    {"copied_again",
        [](ClipboardMonitor&, SimulatedPasteboard& pasteboard) {
            pasteboard.simulateCopyText(QStringLiteral("second copy"));
        },
        false, {QStringLiteral("second copy")}},
    {"own_write", [](ClipboardMonitor& monitor, SimulatedPasteboard&) { monitor.copyText(QStringLiteral("ours")); },
        false, {}},
    {"own_use_begun", [](ClipboardMonitor& monitor, SimulatedPasteboard&) { monitor.beginCaptureSuppression(); }, false,
        {}},
};

INSTANTIATE_TEST_SUITE_P(Table, ClipboardMonitorLateAnswer, testing::ValuesIn(lateAnswerCases),
    [](const testing::TestParamInfo<LateAnswerCase>& info) { return std::string(info.param.name); });

TEST_F(ClipboardMonitorTest, AnswerArrivingAfterTheMonitorIsGoneIsDropped)
{
    monitor->start();
    reader.setSilent(true);
    pasteboard.simulateCopyText(QStringLiteral("orphaned"));
    tick();
    monitor.reset();
    reader.answerPending();
    EXPECT_TRUE(store->items().isEmpty());
}

TEST_F(ClipboardMonitorTest, PausedCopyIsReadOnlyAsFarAsItsTypes)
{
    bool paused = true;
    monitor->setCaptureSuppressedCheck([&](const std::optional<QString>&) { return paused; });
    monitor->start();
    reader.setSilent(true);
    pasteboard.simulateCopyText(QStringLiteral("while paused"));
    tick();
    EXPECT_TRUE(monitor->lastClipboardSuppressed()) << "known at the change, before any answer";
    paused = false;
    pasteboard.resetCounters();
    reader.answerPending();
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_TRUE(pasteboard.readLog().isEmpty()) << pasteboard.readLog().join(u' ').toStdString();
}

struct MarkerCase {
    const char* name;
    QString type;
    QByteArray data;
};

class ClipboardMonitorMarkers : public CaptureFixture, public testing::WithParamInterface<MarkerCase> { };

TEST_P(ClipboardMonitorMarkers, MarkedCopyIsSkippedWithoutReadingItsValue)
{
    monitor->start();
    pasteboard.simulateCopy(textWith(QStringLiteral("hunter2-value"), GetParam().type, GetParam().data));
    pasteboard.resetCounters();
    tick();
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_TRUE(monitor->lastClipboardSuppressed());
    for (const QString& read : pasteboard.readLog())
        EXPECT_EQ(read, PasteboardPrivacy::passwordManagerHint) << "read " << read.toStdString();
}

const MarkerCase markerCases[] = {
    {"concealed", PasteboardPrivacy::concealed, {}},
    {"transient", PasteboardPrivacy::transient, {}},
    {"legacy_transient", PasteboardPrivacy::legacyTransient, {}},
    {"auto_generated", PasteboardPrivacy::autoGenerated, {}},
    {"password_manager_hint", PasteboardPrivacy::passwordManagerHint, QByteArrayLiteral("secret")},
};

INSTANTIATE_TEST_SUITE_P(Table, ClipboardMonitorMarkers, testing::ValuesIn(markerCases),
    [](const testing::TestParamInfo<MarkerCase>& info) { return std::string(info.param.name); });

TEST_F(ClipboardMonitorTest, PasswordManagerHintWithAnotherValueIsCaptured)
{
    monitor->start();
    pasteboard.simulateCopy(textWith(QStringLiteral("plain words"), PasteboardPrivacy::passwordManagerHint, "none"));
    tick();
    EXPECT_EQ(store->items().size(), 1);
}

TEST_F(ClipboardMonitorTest, RemoteClipboardCopyIsCapturedAndNotedInTheVerdict)
{
    monitor->start();
    pasteboard.simulateCopy(textWith(QStringLiteral("from my phone"), PasteboardPrivacy::remoteClipboard));
    tick();
    ASSERT_EQ(store->items().size(), 1);
    ASSERT_TRUE(store->items().front().secret.has_value());
    EXPECT_TRUE(store->items().front().secret->fromOtherDevice);
}

TEST_F(ClipboardMonitorTest, PausedCaptureIsNeverCapturedLater)
{
    bool paused = true;
    std::optional<QString> askedFor;
    monitor->setCaptureSuppressedCheck([&](const std::optional<QString>& bundleID) {
        askedFor = bundleID;
        return paused;
    });
    monitor->start();
    pasteboard.simulateCopyText(QStringLiteral("while paused"));
    tick();
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_TRUE(monitor->lastClipboardSuppressed());
    EXPECT_EQ(askedFor, QStringLiteral("org.example.Editor"));

    paused = false;
    scheduler.advance(3000);
    EXPECT_TRUE(store->items().isEmpty());

    pasteboard.simulateCopyText(QStringLiteral("after resuming"));
    tick();
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_FALSE(monitor->lastClipboardSuppressed());
}

TEST_F(ClipboardMonitorTest, SuppressionWindowClosedByItsOwnerAdoptsTheChange)
{
    monitor->start();
    monitor->beginCaptureSuppression();
    pasteboard.simulateCopyText(QStringLiteral("staged by the program"));
    scheduler.advance(1500);
    EXPECT_TRUE(store->items().isEmpty());
    monitor->endCaptureSuppression();
    EXPECT_FALSE(monitor->isCaptureSuppressionOpen());
    scheduler.advance(1000);
    EXPECT_TRUE(store->items().isEmpty());
}

TEST_F(ClipboardMonitorTest, SuppressionWindowAlwaysEndsAtItsDeadline)
{
    monitor->start();
    monitor->beginCaptureSuppression();
    ASSERT_EQ(monitor->captureSuppressionDeadline(), scheduler.now().addMSecs(2000));
    pasteboard.simulateCopyText(QStringLiteral("left behind"));
    scheduler.advance(2000);
    EXPECT_TRUE(monitor->isCaptureSuppressionOpen());
    scheduler.advance(500);
    EXPECT_FALSE(monitor->isCaptureSuppressionOpen());
    EXPECT_TRUE(store->items().isEmpty()) << "content present when the window ran out is treated as seen";

    pasteboard.simulateCopyText(QStringLiteral("a real copy"));
    tick();
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_EQ(store->items().front().content, QStringLiteral("a real copy"));
}

TEST_F(ClipboardMonitorTest, TextAndImageTogetherGiveATextClip)
{
    monitor->start();
    PasteboardContent content = PasteboardContent::fromText(QStringLiteral("caption"));
    content.image = picture(40, 20);
    pasteboard.simulateCopy(content);
    tick();
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_EQ(store->items().front().renderType, RenderType::text);
    EXPECT_FALSE(store->items().front().imageFileName.has_value());
}

TEST_F(ClipboardMonitorTest, ImageBecomesImageClipWithPngFile)
{
    QList<QUuid> recognised;
    monitor->setImageCapturedHandler([&](const QUuid& id) { recognised << id; });
    monitor->start();
    pasteboard.simulateCopy(PasteboardContent::fromImage(picture(1280, 719)));
    tick();

    ASSERT_EQ(store->items().size(), 1);
    const ClipItem clip = store->items().front();
    EXPECT_EQ(clip.renderType, RenderType::image);
    EXPECT_EQ(clip.category, ClipCategory::text);
    EXPECT_EQ(clip.label, QStringLiteral("Image"));
    EXPECT_EQ(clip.meta, QStringLiteral("Image"));
    EXPECT_EQ(clip.displayValue, QStringLiteral("1280 \u00D7 719"));
    EXPECT_FALSE(clip.secret.has_value());
    EXPECT_TRUE(clip.content.toString().startsWith(QStringLiteral("img:")));
    ASSERT_TRUE(clip.imageFileName.has_value());
    EXPECT_TRUE(clip.imageFileName->endsWith(QStringLiteral(".png")));
    const auto path = store->images().path(*clip.imageFileName);
    ASSERT_TRUE(path.has_value());
    writer.flush();
    EXPECT_TRUE(QFileInfo::exists(*path));
    EXPECT_EQ(recognised, QList<QUuid>{clip.id});

    // The same picture again merges into the same clip.
    pasteboard.simulateCopy(PasteboardContent::fromImage(picture(1280, 719)));
    tick();
    EXPECT_EQ(store->items().size(), 1);
    EXPECT_EQ(recognised, (QList<QUuid>{clip.id, clip.id}));
}

TEST_F(ClipboardMonitorTest, PngOfferedByTheOwnerIsStoredAsItCame)
{
    monitor->start();
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture(40, 20).save(&buffer, "PNG");
    }
    PasteboardContent content;
    content.set(QString::fromLatin1(kPngType), png);
    pasteboard.simulateCopy(content);
    tick();
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_EQ(store->items().front().displayValue, QStringLiteral("40 \u00D7 20"));
    EXPECT_EQ(store->items().front().content, ClipImageStore::fingerprint(png));
}

// A PNG whose header promises pixels its data does not hold would be a clip that never shows: no
// picture, no clip, and no file.
TEST_F(ClipboardMonitorTest, APngWhosePixelsDoNotDecodeIsNotCaptured)
{
    QByteArray small;
    {
        QBuffer buffer(&small);
        buffer.open(QIODevice::WriteOnly);
        picture(40, 20).save(&buffer, "PNG");
    }
    // The header's size, then its checksum, rewritten: the 40 x 20 pixels now claim to be far more.
    QByteArray lying = small;
    qToBigEndian<quint32>(100000, lying.data() + 16);
    qToBigEndian<quint32>(100000, lying.data() + 20);
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(lying.constData() + 12), 17)), lying.data() + 29);
    const struct {
        const char* name;
        QByteArray png;
    } cases[] = {
        {"a header claiming 100,000 x 100,000 pixels", lying},
        {"a PNG cut off inside its pixels", small.left(small.indexOf("IDAT") + 12)},
    };
    monitor->start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PasteboardContent content;
        content.set(QString::fromLatin1(kPngType), c.png);
        pasteboard.simulateCopy(content);
        tick();
        writer.flush();
        EXPECT_TRUE(store->items().isEmpty());
        EXPECT_TRUE(QDir(images.dir()).entryList(QDir::Files).isEmpty());
    }
}

// The check that a PNG's pixels decode reads it at a small size, never whole: a 16-bit picture of
// 5,000 x 5,000 pixels (200 MB decoded whole, past the image reader's limit) and an 8-bit poster are
// captured.
TEST_F(ClipboardMonitorTest, APictureTooLargeToDecodeWholeIsCaptured)
{
    const struct {
        const char* name;
        quint32 side;
        int bitDepth;
    } cases[] = {
        {"16-bit, 5,000 x 5,000", 5000, 16},
        {"8-bit, 12,000 x 12,000", 12000, 8},
    };
    monitor->start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString scratch = dir.filePath(QStringLiteral("picture.png"));
        ASSERT_TRUE(writeUniformPng(scratch, c.side, c.side, false, c.bitDepth));
        QFile file(scratch);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        PasteboardContent content;
        content.set(QString::fromLatin1(kPngType), file.readAll());
        pasteboard.simulateCopy(content);
        tick();
        ASSERT_FALSE(store->items().isEmpty());
        const ClipItem& clip = store->items().front();
        EXPECT_EQ(clip.renderType, RenderType::image);
        EXPECT_EQ(clip.displayValue, QStringLiteral("%1 \u00D7 %1").arg(c.side));
    }
    EXPECT_EQ(store->items().size(), 2);
}

// A picture is checked off the main thread, and a text copied while it is checked is stored after it,
// as it was copied after it.
TEST_F(ClipboardMonitorTest, ATextCopiedWhileAPictureIsCheckedIsStoredAfterIt)
{
    const QString scratch = dir.filePath(QStringLiteral("poster.png"));
    ASSERT_TRUE(writeUniformPng(scratch, 12000, 12000, false));
    QFile file(scratch);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    PasteboardContent poster;
    poster.set(QString::fromLatin1(kPngType), file.readAll());
    monitor->start();
    pasteboard.simulateCopy(poster);
    scheduler.advance(ClipboardMonitor::pollInterval);
    EXPECT_TRUE(store->items().isEmpty()) << "the picture is still being checked";
    pasteboard.simulateCopyText(QStringLiteral("copied next"));
    tick();
    ASSERT_EQ(store->items().size(), 2);
    EXPECT_EQ(store->items()[0].content, QStringLiteral("copied next"));
    EXPECT_EQ(store->items()[1].renderType, RenderType::image);

    // Stopped while a picture is checked: it is not stored, then or later.
    pasteboard.simulateCopy(poster);
    scheduler.advance(ClipboardMonitor::pollInterval);
    monitor->stop();
    tick();
    EXPECT_EQ(store->items()[0].content, QStringLiteral("copied next")) << "the picture did not come to the top";
}

TEST_F(ClipboardMonitorTest, UserChoicesReachTheVerdictSecretWinning)
{
    monitor->setMarkedNotSecretCheck([](const QString&) { return true; });
    monitor->setMarkedSecretCheck([](const QString& value) { return value == QStringLiteral("both ways"); });
    monitor->start();
    pasteboard.simulateCopyText(QStringLiteral("both ways"));
    tick();
    pasteboard.simulateCopyText(QStringLiteral("only not secret"));
    tick();
    ASSERT_EQ(store->items().size(), 2);
    EXPECT_EQ(store->items()[1].secret->choice, SecretChoice::secret);
    EXPECT_EQ(store->items()[0].secret->choice, SecretChoice::notSecret);
}

TEST_F(ClipboardMonitorTest, CopyingAMaskedClipBackCarriesTheConcealedMarkers)
{
    monitor->start();
    const ClipItem masked = textClip(QStringLiteral("s3cr3t-value"), 70);
    const ClipItem plain = textClip(QStringLiteral("plain value"), 0);
    ASSERT_TRUE(monitor->copyToPasteboard(plain));
    ASSERT_TRUE(monitor->copyToPasteboard(masked));

    EXPECT_TRUE(pasteboard.content().has(PasteboardPrivacy::concealed));
    EXPECT_EQ(pasteboard.content().data(PasteboardPrivacy::passwordManagerHint), QByteArrayLiteral("secret"));
    EXPECT_EQ(pasteboard.content().text(), QStringLiteral("s3cr3t-value"));
    EXPECT_EQ(monitor->lastChangeCount(), pasteboard.changeCount());
    ASSERT_EQ(store->items().size(), 2);
    EXPECT_EQ(store->items().front().id, masked.id);

    scheduler.advance(2000);
    EXPECT_EQ(store->items().size(), 2) << "the program's own copy is not captured again";
}

// A picture goes back as the PNG it was stored as, whole and undecoded: also one of 12,000 x 12,000
// pixels, which a full decode refuses (above the image reader's memory limit).
TEST_F(ClipboardMonitorTest, AnImageClipGoesBackAsItsPngBytes)
{
    for (const QSize size : {QSize(64, 48), QSize(12000, 12000)}) {
        SCOPED_TRACE(size.width());
        const QString scratch = dir.filePath(QStringLiteral("picture.png"));
        ASSERT_TRUE(writeUniformPng(scratch, quint32(size.width()), quint32(size.height()), false));
        QFile file(scratch);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray png = file.readAll();
        const auto name = images.save(png);
        ASSERT_TRUE(name.has_value());
        ClipItem clip = textClip(ClipImageStore::fingerprint(png), 0);
        clip.renderType = RenderType::image;
        clip.secret.reset();
        clip.imageFileName = name;

        ASSERT_TRUE(monitor->copyToPasteboard(clip));
        EXPECT_EQ(pasteboard.content().data(QString::fromLatin1(kPngType)), png);
        EXPECT_EQ(store->items().front().id, clip.id);
    }
}

TEST_F(ClipboardMonitorTest, CopyTextPutsPlainTextOnTheClipboardAndLeavesTheHistory)
{
    monitor->start();
    const ClipItem kept = textClip(QStringLiteral("older clip"), 0);
    ASSERT_TRUE(monitor->copyToPasteboard(kept));
    const QList<ClipItem> before = store->items();

    monitor->copyText(QStringLiteral("Receipt total 12.40"));
    EXPECT_EQ(pasteboard.content(), PasteboardContent::fromText(QStringLiteral("Receipt total 12.40")))
        << "plain text, no marker";
    EXPECT_EQ(monitor->lastChangeCount(), pasteboard.changeCount());
    scheduler.advance(2000);
    EXPECT_EQ(store->items(), before) << "neither added now nor captured by the next tick";
}

TEST_F(ClipboardMonitorTest, ImageClipWithMissingFileLeavesTheClipboardUntouched)
{
    pasteboard.simulateCopyText(QStringLiteral("the user's copy"));
    const qint64 before = pasteboard.changeCount();
    ClipItem clip = textClip(QStringLiteral("img:1:0"), 0);
    clip.renderType = RenderType::image;
    clip.secret.reset();
    clip.imageFileName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");

    EXPECT_FALSE(monitor->copyToPasteboard(clip));
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_TRUE(pasteboard.writes().isEmpty());
    EXPECT_EQ(pasteboard.content().text(), QStringLiteral("the user's copy"));
    EXPECT_TRUE(store->items().isEmpty());
    const auto entries = DebugLog::shared().entries();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.back().level, DebugLog::Level::Warn);
    EXPECT_EQ(entries.back().category, QStringLiteral("clip"));
}

// A sentence in a script without case runs on without spaces and its characters are mostly distinct:
// it is text to keep, while the tokens that look random are still kept off the disk. Followed from
// the copy to the history file and back into a store opened on it, as a restart does.
TEST_F(ClipboardMonitorTest, SentencesWithoutSpacesAreKeptAndRandomTokensAreNot)
{
    const struct {
        const char* name;
        QString text;
        bool kept;
    } cases[] = {
        {"Chinese request", QStringLiteral("请在明天下午三点前提交季度报告。谢谢！"), true},
        {"Chinese meeting", QStringLiteral("我们明天下午三点在公司会议室开会讨论预算"), true},
        {"Japanese meeting point", QStringLiteral("東京駅の八重洲口で午後三時に待ち合わせしましょう"), true},
        {"Korean without spaces", QStringLiteral("내일오후세시에회의실에서만나요감사합니다"), true},
        {"Thai", QStringLiteral("พรุ่งนี้บ่ายสามโมงเราจะประชุมที่ห้องใหญ่นะครับ"), true},
        {"AWS access key", QStringLiteral("AKIAQ7XK2MZP4W9RLT3B"), false},
        {"GitHub token", QStringLiteral("ghp_4fK9qL2mZx7RtV1bN8cW3yH6pJ0sD5gE2aQu"), false},
        {"random Base64", QStringLiteral("q9Vh3Zk2Lr8Tw1Yx5Nb7Mc4Pd6Qf0Gs+Ja/KeUo="), false},
        {"random token", QStringLiteral("Xq7mK2pLw9Rt4vBn8cZs"), false},
    };
    monitor->start();
    for (const auto& c : cases) {
        pasteboard.simulateCopyText(c.text);
        tick();
    }
    writer.flush();

    ClipStore reopened(dir.filePath(QStringLiteral("history.json")), scheduler, images, writer);
    reopened.ensureLoaded();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto in = [&](const QList<ClipItem>& items) {
            return std::any_of(
                items.begin(), items.end(), [&](const ClipItem& clip) { return clip.content == c.text; });
        };
        ASSERT_TRUE(in(store->items())) << "not captured";
        EXPECT_EQ(in(reopened.items()), c.kept);
    }
}

} // namespace
} // namespace gloamer::test
