#pragma once

#include "capture/ClipboardMonitor.h"
#include "capture/PasteboardPrivacy.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/StoreWriter.h"
#include "platform/sim/SimulatedClipboardReader.h"
#include "platform/sim/SimulatedFrontmostApplication.h"
#include "platform/sim/SimulatedPasteboard.h"
#include "platform/sim/SimulatedScheduler.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace gloamer::test {

// A text clip as the history holds one, with the given verdict (none: never scored).
inline ClipItem clipWith(
    const QString& content, std::optional<SecretVerdict> verdict, RenderType type = RenderType::text)
{
    ClipItem clip;
    clip.id = QUuid::createUuid();
    clip.content = content;
    clip.renderType = type;
    clip.label = QStringLiteral("Text");
    clip.displayValue = content;
    clip.sourceAppName = QStringLiteral("Editor");
    clip.date = QDateTime::currentDateTimeUtc();
    clip.meta = QStringLiteral("Text");
    clip.secret = verdict;
    return clip;
}

// A small world for capture: a manual clock, an in-memory clipboard, a frontmost application and a
// history in a temporary folder.
class CaptureFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<ClipStore>(dir.filePath(QStringLiteral("history.json")), scheduler, images, writer);
        frontmost.activate(
            RunningApplication{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 4242, 77});
        monitor = std::make_unique<ClipboardMonitor>(*store, pasteboard, reader, frontmost, scheduler);
    }

    // A poll interval later, with every picture taken by then checked and stored.
    void tick()
    {
        scheduler.advance(ClipboardMonitor::pollInterval);
        monitor->waitForImageChecks();
        scheduler.runDue();
    }

    static QImage picture(int width, int height)
    {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.fillRect(0, 0, width / 2, height / 2, Qt::darkBlue);
        return image;
    }

    static PasteboardContent textWith(const QString& text, const QString& marker, const QByteArray& data = {})
    {
        PasteboardContent content = PasteboardContent::fromText(text);
        content.set(marker, data);
        return content;
    }

    static ClipItem textClip(const QString& content, int score)
    {
        SecretVerdict verdict;
        verdict.score = score;
        verdict.modelVersion = 1;
        return clipWith(content, verdict);
    }

    QTemporaryDir dir;
    StoreWriter writer;
    ClipImageStore images{dir.filePath(QStringLiteral("images")), &writer};
    SimulatedScheduler scheduler;
    SimulatedPasteboard pasteboard;
    SimulatedClipboardReader reader{pasteboard};
    SimulatedFrontmostApplication frontmost;
    std::unique_ptr<ClipStore> store;
    std::unique_ptr<ClipboardMonitor> monitor;
};

} // namespace gloamer::test
