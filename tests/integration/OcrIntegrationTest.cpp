#include "CaptureHarness.h"

#include "capture/ImageTextRecognizer.h"
#include "core/DebugLog.h"
#include "stores/ClipImageStore.h"
#include "platform/linux/LiveTextRecognition.h"

#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

namespace gloamer::test {
namespace {

using OcrIntegration = CaptureHarness;

TEST_F(OcrIntegration, CopiedPngBecomesImageClipWithRecognisedText)
{
    LiveTextRecognition engine;
    ImageTextRecognizer recognizer(engine, *scheduler, {QStringLiteral("en")});
    monitor->setImageCapturedHandler([&](const QUuid& id) {
        const ClipItem* clip = store->find(id);
        ASSERT_NE(clip, nullptr);
        const auto path = store->images().path(*clip->imageFileName);
        recognizer.recognize(
            *path, store.get(), [this, id](const QString& text) { store->attachRecognizedText(id, text); });
    });

    QImage image(640, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        painter.setFont(font);
        painter.drawText(
            QRect(16, 10, 620, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Order A-5521 shipped today"));
        painter.drawText(
            QRect(16, 60, 620, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tracking number follows"));
    }
    const QString png = dir.filePath(QStringLiteral("copied.png"));
    ASSERT_TRUE(image.save(png, "PNG"));

    ClientProcess xclip;
    ASSERT_TRUE(xclip.start(QStringLiteral("xclip"),
        {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), QStringLiteral("image/png"),
            QStringLiteral("-quiet"), QStringLiteral("-i"), png}));

    ASSERT_TRUE(waitFor([&] { return !store->items().isEmpty(); }, "the image clip"));
    const ClipItem clip = store->items().front();
    EXPECT_EQ(clip.renderType, RenderType::image);
    EXPECT_EQ(clip.label, QStringLiteral("Image"));
    EXPECT_EQ(clip.displayValue, QStringLiteral("640 \u00D7 120"));
    ASSERT_TRUE(clip.imageFileName.has_value());
    const QRegularExpression uuidPng(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$"),
        QRegularExpression::CaseInsensitiveOption);
    EXPECT_TRUE(uuidPng.match(*clip.imageFileName).hasMatch()) << clip.imageFileName->toStdString();
    const auto path = store->images().path(*clip.imageFileName);
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(QFileInfo(*path).absolutePath().endsWith(QStringLiteral("/images")));
    EXPECT_TRUE(QFileInfo::exists(*path));

    ASSERT_TRUE(waitFor([&] { return store->find(clip.id) && store->find(clip.id)->recognizedText; },
        "recognised text on the clip", 15000));
    const QString text = *store->find(clip.id)->recognizedText;
    EXPECT_TRUE(text.contains(QStringLiteral("Order A-5521 shipped today"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Tracking number follows"))) << text.toStdString();
}

TEST(OcrWithoutTheLibrary, RecognitionFailsWithAWarningThatNamesTheMissingLibrary)
{
    QTemporaryDir dir;
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString png = dir.filePath(QStringLiteral("copied.png"));
    ASSERT_TRUE(image.save(png, "PNG"));
    LiveScheduler scheduler;
    LiveTextRecognition engine(QStringLiteral("libtesseract-not-installed.so.5"));
    ImageTextRecognizer recognizer(engine, scheduler, {QStringLiteral("en")});

    EXPECT_EQ(recognizer.recognizeNow(png), QString());
    EXPECT_TRUE(engine.supportedLanguages().isEmpty());
    const QString warning = DebugLog::shared().entries().back().message;
    EXPECT_TRUE(warning.startsWith(QStringLiteral("recognition failed: the text recognition library "
                                                  "libtesseract-not-installed.so.5 could not be opened")))
        << warning.toStdString();
}

} // namespace
} // namespace gloamer::test
