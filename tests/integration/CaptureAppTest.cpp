#include "CaptureHarness.h"

#include "capture/PasteboardPrivacy.h"
#include "capture/UniformPng.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QUuid>

namespace gloamer::test {
namespace {

// The real program in a home of its own, copied to by real X clients.
class CaptureAppTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        launch(home.path() + QStringLiteral("/run"));
    }

    // The PNG file on the clipboard, offered by xclip.
    void copyPng(const QString& path)
    {
        clipOwner.stop();
        ASSERT_TRUE(clipOwner.start(QStringLiteral("xclip"),
            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                QStringLiteral("image/png"), QStringLiteral("-quiet"), QStringLiteral("-i"), path}));
    }

    // The newest image clip of history.json, once there is one.
    std::optional<QJsonObject> imageClip(int timeoutMs = 5000)
    {
        std::optional<QJsonObject> clip;
        const bool found = waitFor(
            [&] {
                for (const auto& value : history()) {
                    if (value.toObject().value(QStringLiteral("renderType")).toString() == QLatin1String("image"))
                        clip = value.toObject();
                }
                return clip.has_value();
            },
            "an image clip in the history", timeoutMs);
        return found ? clip : std::nullopt;
    }

    QStringList filesContaining(const QByteArray& needle) const
    {
        QStringList hits;
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                hits << file.fileName();
        }
        return hits;
    }
};

TEST_F(CaptureAppTest, CopiedTextReachesHistoryFileAsClassifiedClip)
{
    const QString text = QStringLiteral("git commit -m \"capture integration\"");
    copyText(text);
    std::optional<QJsonObject> clip;
    ASSERT_TRUE(waitFor([&] { return (clip = record(text)).has_value(); }, "the copy in history.json"))
        << QJsonDocument(history()).toJson(QJsonDocument::Compact).left(600).toStdString();
    EXPECT_EQ(clip->value(QStringLiteral("category")).toString(), QStringLiteral("commands"));
    EXPECT_EQ(clip->value(QStringLiteral("renderType")).toString(), QStringLiteral("command"));
    EXPECT_TRUE(clip->value(QStringLiteral("secret")).isObject());
}

TEST_F(CaptureAppTest, PasswordManagerCopyLeavesNoTraceInTheProgramsFiles)
{
    const QString secret = QStringLiteral("Zr8!pQw3-app-integration-Secr3t");
    clipOwner.stop();
    ClientProcess keeper;
    ASSERT_TRUE(keeper.start(HarnessPaths::client(),
        {QStringLiteral("copy"), secret, PasteboardPrivacy::passwordManagerHint + QStringLiteral("=secret")}));
    ASSERT_TRUE(keeper.waitForLine(QStringLiteral("owned"), 5000));
    // The program looks at the hint, and only at the hint: the value itself is never fetched.
    ASSERT_TRUE(keeper.waitForLine(QStringLiteral("served:") + PasteboardPrivacy::passwordManagerHint, 2000));
    const QString after = QStringLiteral("after the password ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    copyText(after);
    ASSERT_TRUE(waitFor([&] { return record(after).has_value(); }, "the later copy in the history"));

    keeper.readLines();
    for (const QString& line : std::as_const(keeper.lines))
        EXPECT_FALSE(line.startsWith(QStringLiteral("served:text"))) << line.toStdString();
    for (const QString& part : {secret, QStringLiteral("Zr8!pQw3"), QStringLiteral("Secr3t")})
        EXPECT_TRUE(filesContaining(part.toUtf8()).isEmpty()) << part.toStdString();
}

// A 16-bit picture of 5,000 x 5,000 pixels (200 MB when decoded whole, past the image reader's limit)
// is checked at a small size and captured like any other.
TEST_F(CaptureAppTest, CopiedSixteenBitPictureBeyondTheDecodeLimitBecomesAnImageClip)
{
    const QString png = home.filePath(QStringLiteral("deep.png"));
    ASSERT_TRUE(writeUniformPng(png, 5000, 5000, false, 16));
    copyPng(png);
    const std::optional<QJsonObject> clip = imageClip(30000);
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->value(QStringLiteral("displayValue")).toString(), QStringLiteral("5000 \u00D7 5000"));
    EXPECT_TRUE(QFile::exists(dataDir() + QStringLiteral("/images/") + clip->value(QStringLiteral("imageFileName")).toString()));
}

TEST_F(CaptureAppTest, CopiedPngBecomesImageClipWithItsFileAndRecognisedText)
{
    QImage image(720, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(30);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(20, 10, 680, 50), Qt::AlignVCenter, QStringLiteral("Meeting moved to Thursday"));
        painter.drawText(QRect(20, 60, 680, 50), Qt::AlignVCenter, QStringLiteral("Room 4 at noon"));
    }
    const QString png = home.filePath(QStringLiteral("copied.png"));
    ASSERT_TRUE(image.save(png, "PNG"));
    copyPng(png);

    const std::optional<QJsonObject> clip = imageClip();
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->value(QStringLiteral("label")).toString(), QStringLiteral("Image"));
    const QString fileName = clip->value(QStringLiteral("imageFileName")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Fa-f-]{36}\\.png$")).match(fileName).hasMatch())
        << fileName.toStdString();
    EXPECT_TRUE(QFile::exists(dataDir() + QStringLiteral("/images/") + fileName));

    const QString id = clip->value(QStringLiteral("id")).toString();
    QString recognised;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& value : history()) {
                const QJsonObject object = value.toObject();
                if (object.value(QStringLiteral("id")).toString() == id
                    && object.contains(QStringLiteral("recognizedText")))
                    recognised = object.value(QStringLiteral("recognizedText")).toString();
            }
            return !recognised.isEmpty();
        },
        "recognised text attached to the clip", 20000));
    EXPECT_TRUE(recognised.contains(QStringLiteral("Meeting moved to Thursday"))) << recognised.toStdString();
    EXPECT_TRUE(recognised.contains(QStringLiteral("Room 4 at noon"))) << recognised.toStdString();
}

} // namespace
} // namespace gloamer::test
