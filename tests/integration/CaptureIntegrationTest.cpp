#include "CaptureHarness.h"

#include "capture/PasteboardPrivacy.h"
#include "core/AppPaths.h"
#include "core/DebugLog.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace gloamer::test {
namespace {

using CaptureIntegration = CaptureHarness;

std::optional<QJsonObject> recordWithContent(const QString& historyFile, const QString& content)
{
    QFile file(historyFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonArray records = QJsonDocument::fromJson(file.readAll()).array();
    for (const auto& record : records) {
        if (record.toObject().value(QStringLiteral("content")).toString() == content)
            return record.toObject();
    }
    return std::nullopt;
}

// Every file under `root` whose bytes contain `needle`.
QStringList filesContaining(const QString& root, const QByteArray& needle)
{
    QStringList hits;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            hits << file.fileName();
    }
    return hits;
}

TEST_F(CaptureIntegration, XclipCopyReachesTheHistoryFile)
{
    const QString text = QStringLiteral("https://example.org/capture-integration");
    ClientProcess xclip;
    ASSERT_TRUE(xclip.start(QStringLiteral("xclip"),
        {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet"), QStringLiteral("-i")}));
    xclip.process.write(text.toUtf8());
    xclip.process.closeWriteChannel();

    std::optional<QJsonObject> record;
    ASSERT_TRUE(waitFor(
        [&] { return (record = recordWithContent(historyPath(), text)).has_value(); }, "the copy in history.json"));
    EXPECT_EQ(record->value(QStringLiteral("category")).toString(), QStringLiteral("links"));
    EXPECT_EQ(record->value(QStringLiteral("renderType")).toString(), QStringLiteral("link"));
    EXPECT_TRUE(record->value(QStringLiteral("secret")).isObject());
}

TEST_F(CaptureIntegration, PasswordManagerCopyIsNeverCapturedNorWrittenAnywhere)
{
    const QString secret = QStringLiteral("Vq7#kLm2-integration-Pa55word");
    const qint64 before = pasteboard->changeCount();
    ClientProcess keeper;
    ASSERT_TRUE(keeper.start(clientPath(),
        {QStringLiteral("copy"), secret, PasteboardPrivacy::passwordManagerHint + QStringLiteral("=secret")}));
    ASSERT_TRUE(keeper.waitForLine(QStringLiteral("owned"), 5000));
    ASSERT_TRUE(waitFor([&] { return monitor->lastChangeCount() > before && monitor->lastClipboardSuppressed(); },
        "the monitor passing over the copy"));
    // The keeper reports a fetch before it answers it, so any fetch of the value is in its output by now.
    keeper.readLines();
    for (const QString& line : std::as_const(keeper.lines))
        EXPECT_FALSE(line.startsWith(QStringLiteral("served:text"))) << "the value was fetched: " << line.toStdString();

    // A later ordinary copy is captured, so the monitor was looking all along.
    ClientProcess ordinary;
    ASSERT_TRUE(ordinary.start(clientPath(), {QStringLiteral("copy"), QStringLiteral("an ordinary note")}));
    ASSERT_TRUE(
        waitFor([&] { return recordWithContent(historyPath(), QStringLiteral("an ordinary note")).has_value(); },
            "the ordinary copy in history.json"));

    for (const ClipItem& clip : store->items())
        EXPECT_FALSE(clip.content.contains(QStringLiteral("Vq7#kLm2")));
    for (const QString& part : {secret, QStringLiteral("Vq7#kLm2"), QStringLiteral("Pa55word")}) {
        EXPECT_TRUE(filesContaining(dir.path(), part.toUtf8()).isEmpty()) << part.toStdString();
        EXPECT_TRUE(filesContaining(dataDirectory(), part.toUtf8()).isEmpty()) << part.toStdString();
        EXPECT_FALSE(DebugLog::shared().exportText().contains(part)) << part.toStdString();
    }
}

} // namespace
} // namespace gloamer::test
