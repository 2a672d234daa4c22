#include "CaptureHarness.h"

#include "capture/PasteboardPrivacy.h"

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
class CaptureAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        binary = qEnvironmentVariable("GLOAMER_BINARY");
        if (binary.isEmpty())
            GTEST_SKIP() << "GLOAMER_BINARY names no program";
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
        QDir().mkpath(home.path() + QStringLiteral("/run"));
        QFile::setPermissions(home.path() + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        app.process.setProcessEnvironment(environment);
        ASSERT_TRUE(app.start(binary, {}));
        // Copies made before the program watches the clipboard are never captured: copy probes until one
        // arrives, which also proves the clipboard module is active.
        ASSERT_TRUE(waitFor([&] {
            const QString probe = QStringLiteral("readiness probe ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
            copyText(probe);
            return bool(waitFor([&] { return record(probe).has_value(); }, "the probe in the history", 500));
        }, "the program capturing a copy", 15000));
    }

    void TearDown() override
    {
        clipOwner.stop();
        if (app.process.state() != QProcess::NotRunning) {
            app.process.terminate();
            if (!app.process.waitForFinished(3000))
                app.stop();
        }
    }

    QString dataDir() const { return home.path() + QStringLiteral("/data/Gloamer"); }

    void copyText(const QString& text)
    {
        clipOwner.stop();
        clipOwner.lines.clear();
        ASSERT_TRUE(clipOwner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                              QStringLiteral("-quiet"), QStringLiteral("-i")}));
        clipOwner.process.write(text.toUtf8());
        clipOwner.process.closeWriteChannel();
    }

    QJsonArray history() const
    {
        QFile file(dataDir() + QStringLiteral("/history.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    std::optional<QJsonObject> record(const QString& content) const
    {
        for (const auto& value : history()) {
            if (value.toObject().value(QStringLiteral("content")).toString() == content)
                return value.toObject();
        }
        return std::nullopt;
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

    QString binary;
    QTemporaryDir home;
    ClientProcess app;
    ClientProcess clipOwner;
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
    ASSERT_TRUE(keeper.start(HarnessPaths::client(), {QStringLiteral("copy"), secret,
                                                      PasteboardPrivacy::passwordManagerHint + QStringLiteral("=secret")}));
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
    clipOwner.stop();
    ASSERT_TRUE(clipOwner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                          QStringLiteral("-t"), QStringLiteral("image/png"),
                                                          QStringLiteral("-quiet"), QStringLiteral("-i"), png}));

    std::optional<QJsonObject> clip;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& value : history()) {
            if (value.toObject().value(QStringLiteral("renderType")).toString() == QLatin1String("image"))
                clip = value.toObject();
        }
        return clip.has_value();
    }, "an image clip in the history"));
    EXPECT_EQ(clip->value(QStringLiteral("label")).toString(), QStringLiteral("Image"));
    const QString fileName = clip->value(QStringLiteral("imageFileName")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Fa-f-]{36}\\.png$")).match(fileName).hasMatch()) << fileName.toStdString();
    EXPECT_TRUE(QFile::exists(dataDir() + QStringLiteral("/images/") + fileName));

    const QString id = clip->value(QStringLiteral("id")).toString();
    QString recognised;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& value : history()) {
            const QJsonObject object = value.toObject();
            if (object.value(QStringLiteral("id")).toString() == id && object.contains(QStringLiteral("recognizedText")))
                recognised = object.value(QStringLiteral("recognizedText")).toString();
        }
        return !recognised.isEmpty();
    }, "recognised text attached to the clip", 20000));
    EXPECT_TRUE(recognised.contains(QStringLiteral("Meeting moved to Thursday"))) << recognised.toStdString();
    EXPECT_TRUE(recognised.contains(QStringLiteral("Room 4 at noon"))) << recognised.toStdString();
}

} // namespace
} // namespace gloamer::test
