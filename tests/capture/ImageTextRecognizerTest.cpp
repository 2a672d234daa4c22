#include "capture/ImageTextRecognizer.h"

#include "UniformPng.h"

#include "core/DebugLog.h"
#include "platform/sim/SimulatedScheduler.h"
#include "platform/sim/SimulatedTextRecognition.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace gloamer {
namespace {

struct StorableCase {
    const char* name;
    QString recognised;
    QString stored;
};

const StorableCase storableCases[] = {
    {"private_key_block_yields_nothing",
        "$ cat id_ed25519\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n-----END OPENSSH PRIVATE "
        "KEY-----",
        ""},
    {"words_private_key_without_armour_filtered_by_line", "Rotate the private key monthly\nsee the wiki",
        "Rotate the private key monthly\nsee the wiki"},
    {"token_line_dropped_blank_lines_kept",
        "Deploy notes\n\nghp_A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8\n\nrun the job tomorrow",
        "Deploy notes\n\n\nrun the job tomorrow"},
    {"only_dropped_and_blank_lines", "\nghp_A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8\n  \n", ""},
    {"plain_text_untouched", "Order #A-5521 shipped", "Order #A-5521 shipped"},
    {"empty", "", ""},
};

class StorableText : public testing::TestWithParam<StorableCase> { };

TEST_P(StorableText, KeepsOnlyWhatMayBeStored)
{
    EXPECT_EQ(ImageTextRecognizer::storableText(GetParam().recognised), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Table, StorableText, testing::ValuesIn(storableCases),
    [](const testing::TestParamInfo<StorableCase>& info) { return std::string(info.param.name); });

TEST(ImageTextRecognizerLanguages, FollowPreferredLanguagesInOrder)
{
    const QStringList supported{
        QStringLiteral("eng"), QStringLiteral("fra"), QStringLiteral("deu"), QStringLiteral("chi_sim")};
    EXPECT_EQ(ImageTextRecognizer::recognitionLanguages(supported, {QStringLiteral("en-GB"), QStringLiteral("fr")}),
        (QStringList{QStringLiteral("eng"), QStringLiteral("fra")}));
    EXPECT_EQ(ImageTextRecognizer::recognitionLanguages(supported, {QStringLiteral("de-CH"), QStringLiteral("en")}),
        (QStringList{QStringLiteral("deu"), QStringLiteral("eng")}));
    EXPECT_EQ(ImageTextRecognizer::recognitionLanguages(supported, {QStringLiteral("zh-Hans")}),
        QStringList{QStringLiteral("chi_sim")});
    EXPECT_TRUE(ImageTextRecognizer::recognitionLanguages(supported, {QStringLiteral("ja")}).isEmpty());
    EXPECT_TRUE(ImageTextRecognizer::recognitionLanguages({}, {QStringLiteral("en")}).isEmpty());
}

class ImageTextRecognizerTest : public testing::Test {
protected:
    QString writeImage(const QString& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QTemporaryDir dir;
    SimulatedScheduler scheduler;
    SimulatedTextRecognition engine;
};

TEST_F(ImageTextRecognizerTest, LargeImagesAreRecognisedAtNoMoreThan4000Pixels)
{
    ImageTextRecognizer recognizer(engine, scheduler, {QStringLiteral("en")});
    recognizer.recognizeNow(writeImage(QStringLiteral("wide.png"), 6000, 3000));
    recognizer.recognizeNow(writeImage(QStringLiteral("square.png"), 4000, 4000));
    EXPECT_EQ(engine.imageSizes(), (QList<QSize>{QSize(4000, 2000), QSize(4000, 4000)}));
}

struct LargeImageCase {
    const char* name;
    quint32 width;
    quint32 height;
    bool interlaced;
    QSize recognisedAt; // invalid: not recognised
    const char* refusal = nullptr; // the warning when not recognised
};

const char* const tooLargeToRead
    = "the image is %1 x %2 pixels, more than the 16384 x 16384 that text recognition reads - no text stored";
const char* const notAtAReducedSize
    = "the image is %1 x %2 pixels and cannot be decoded at a reduced size - no text stored";

// Each whole image but the first interlaced one is larger than Qt's allocation limit allows at once.
// An interlaced picture can only be decoded whole, so one above that limit is not read: the limit is
// not lifted for it, since it holds for every decode in the process.
const LargeImageCase largeImageCases[] = {
    {"wide_screenshot_of_the_largest_width", 16384, 2400, false, QSize(4000, 585)},
    {"tall_screenshot_of_the_largest_height", 2400, 16384, false, QSize(585, 4000)},
    {"interlaced_png_within_the_limit_decoded_whole", 5000, 5000, true, QSize(4000, 4000)},
    {"interlaced_png_above_the_limit", 6000, 6000, true, QSize(), notAtAReducedSize},
    {"one_pixel_wider_than_the_largest", 16385, 16, false, QSize(), tooLargeToRead},
};

class LargeImages : public testing::TestWithParam<LargeImageCase> { };

TEST_P(LargeImages, AreRecognisedDownscaledUpToTheLargestSize)
{
    const LargeImageCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.png"));
    ASSERT_TRUE(test::writeUniformPng(path, c.width, c.height, c.interlaced));
    SimulatedScheduler scheduler;
    SimulatedTextRecognition engine;
    ImageTextRecognizer recognizer(engine, scheduler, {QStringLiteral("en")});
    const qsizetype logged = DebugLog::shared().entries().size();

    recognizer.recognizeNow(path);

    const auto entries = DebugLog::shared().entries();
    if (c.recognisedAt.isValid()) {
        EXPECT_EQ(engine.imageSizes(), QList<QSize>{c.recognisedAt});
        EXPECT_EQ(entries.size(), logged) << entries.back().message.toStdString();
    } else {
        EXPECT_TRUE(engine.imageSizes().isEmpty());
        ASSERT_GT(entries.size(), logged);
        EXPECT_EQ(entries.back().message, QString::fromLatin1(c.refusal).arg(c.width).arg(c.height));
    }
    EXPECT_EQ(QImageReader::allocationLimit(), 128);
}

INSTANTIATE_TEST_SUITE_P(Table, LargeImages, testing::ValuesIn(largeImageCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageTextRecognizerTest, FileThatIsNoImageGivesEmptyTextAndAWarning)
{
    const QString path = dir.filePath(QStringLiteral("notes.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a picture");
    file.close();

    ImageTextRecognizer recognizer(engine, scheduler, {QStringLiteral("en")});
    EXPECT_EQ(recognizer.recognizeNow(path), QString());
    EXPECT_TRUE(engine.imageSizes().isEmpty());
    const auto entries = DebugLog::shared().entries();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.back().message, QStringLiteral("could not decode an image at the stored path - no text stored"));
    EXPECT_EQ(entries.back().category, QStringLiteral("ocr"));
}

TEST_F(ImageTextRecognizerTest, EngineErrorGivesEmptyTextAndAWarning)
{
    engine.setError(QStringLiteral("engine exploded"));
    ImageTextRecognizer recognizer(engine, scheduler, {QStringLiteral("en")});
    EXPECT_EQ(recognizer.recognizeNow(writeImage(QStringLiteral("a.png"), 10, 10)), QString());
    EXPECT_EQ(DebugLog::shared().entries().back().message, QStringLiteral("recognition failed: engine exploded"));
}

TEST_F(ImageTextRecognizerTest, ResultArrivesOnTheMainThreadFilteredAndJoined)
{
    engine.setResult({QStringLiteral("Invoice 42"), QStringLiteral("ghp_A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8"),
        QStringLiteral("Total 12.50")});
    ImageTextRecognizer recognizer(engine, scheduler, {QStringLiteral("en")});
    QObject context;
    std::optional<QString> result;
    recognizer.recognize(
        writeImage(QStringLiteral("b.png"), 20, 20), &context, [&](const QString& text) { result = text; });
    recognizer.waitForIdle();
    EXPECT_FALSE(result.has_value()) << "delivered only through the main loop";
    scheduler.runDue();
    EXPECT_EQ(result, QStringLiteral("Invoice 42\nTotal 12.50"));
    EXPECT_EQ(engine.requestedLanguages().back(), QStringList{QStringLiteral("eng")});
}

} // namespace
} // namespace gloamer
