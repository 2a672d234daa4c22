#pragma once

#include "capture/ClipboardMonitor.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/StoreWriter.h"
#include "platform/linux/LiveFrontmostApplication.h"
#include "platform/linux/LivePasteboard.h"
#include "platform/LiveScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <functional>
#include <memory>

namespace gloamer::test {

// Starts a child and waits for a line of its standard output.
class ClientProcess {
public:
    ~ClientProcess() { stop(); }

    bool start(const QString& program, const QStringList& arguments)
    {
        process.setProgram(program);
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        return process.waitForStarted(5000);
    }

    // Succeeds when a line equal to `line` (or starting with it, when `prefix`) arrived in time.
    testing::AssertionResult waitForLine(const QString& line, int timeoutMs = 5000, bool prefix = false)
    {
        const std::string what = (prefix ? "a line starting with " : "the line ") + line.toStdString();
        return waitFor([&] {
            readLines();
            for (const QString& seen : std::as_const(lines)) {
                if (prefix ? seen.startsWith(line) : seen == line)
                    return true;
            }
            return false;
        }, what, timeoutMs);
    }

    // Adds the lines written so far to `lines`.
    void readLines()
    {
        while (process.canReadLine())
            lines << QString::fromUtf8(process.readLine()).trimmed();
    }

    void stop()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
    }

    QProcess process;
    QStringList lines;
};

struct HarnessPaths {
    // The X client built beside the integration tests (tests/integration/clients).
    static QString client() { return QCoreApplication::applicationDirPath() + QStringLiteral("/capture_test_client"); }
};

// The capture monitor on the live X11 clipboard, with a history in a temporary folder.
class CaptureHarness : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (QT_QPA_PLATFORM=xcb)";
        ASSERT_TRUE(dir.isValid());
        scheduler = std::make_unique<LiveScheduler>();
        pasteboard = std::make_unique<LivePasteboard>();
        frontmost = std::make_unique<LiveFrontmostApplication>(*scheduler);
        images = std::make_unique<ClipImageStore>(dir.filePath(QStringLiteral("images")));
        store = std::make_unique<ClipStore>(historyPath(), *scheduler, *images, writer);
        monitor = std::make_unique<ClipboardMonitor>(*store, *pasteboard, *frontmost, *scheduler);
        monitor->start();
    }

    QString historyPath() const { return dir.filePath(QStringLiteral("history.json")); }

    static QString clientPath() { return HarnessPaths::client(); }

    QTemporaryDir dir;
    StoreWriter writer;
    std::unique_ptr<LiveScheduler> scheduler;
    std::unique_ptr<LivePasteboard> pasteboard;
    std::unique_ptr<LiveFrontmostApplication> frontmost;
    std::unique_ptr<ClipImageStore> images;
    std::unique_ptr<ClipStore> store;
    std::unique_ptr<ClipboardMonitor> monitor;
};

} // namespace gloamer::test
