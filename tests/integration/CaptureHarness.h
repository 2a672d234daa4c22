#pragma once

#include "capture/ClipboardMonitor.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/StoreWriter.h"
#include "platform/linux/LiveFrontmostApplication.h"
#include "platform/linux/LiveClipboardReader.h"
#include "platform/linux/LivePasteboard.h"
#include "platform/LiveScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include "support/NeededPrograms.h"
#include "support/TestSupport.h"
#include "HeldKeys.h"

#include <functional>
#include <sys/stat.h>
#include <memory>
#include <optional>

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
        return waitFor(
            [&] {
                readLines();
                for (const QString& seen : std::as_const(lines)) {
                    if (prefix ? seen.startsWith(line) : seen == line)
                        return true;
                }
                return false;
            },
            what, timeoutMs);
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

// Where the program leaves a window of `size` that it centres on the screen. A window that slides into
// place can hold still for a while on its first animation step when the machine is loaded, so tests
// wait for this frame rather than for a frame that merely stopped moving.
inline QRect centredOnScreen(const QSize& size)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return QRect(area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2),
        size);
}

struct HarnessPaths {
    // The X client built beside the integration tests (tests/integration/clients).
    static QString client() { return QCoreApplication::applicationDirPath() + QStringLiteral("/capture_test_client"); }
    // The XSMP session manager built beside them.
    static QString sessionManager()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/session_manager_standin");
    }
};

// The capture monitor on the live X11 clipboard, with a history in a temporary folder.
// The longest the main thread went without turning its event loop, while it is watched.
class MainThreadWatch {
public:
    MainThreadWatch()
    {
        m_sinceLast.start();
        QObject::connect(
            &m_timer, &QTimer::timeout, [this] { m_longestMs = std::max(m_longestMs, m_sinceLast.restart()); });
        m_timer.start(5);
    }
    qint64 longestMs() const { return m_longestMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longestMs = 0;
};

class CaptureHarness : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (QT_QPA_PLATFORM=xcb)";
        ASSERT_TRUE(dir.isValid());
        scheduler = std::make_unique<LiveScheduler>();
        pasteboard = std::make_unique<LivePasteboard>();
        reader = std::make_unique<LiveClipboardReader>();
        frontmost = std::make_unique<LiveFrontmostApplication>(*scheduler);
        images = std::make_unique<ClipImageStore>(dir.filePath(QStringLiteral("images")));
        store = std::make_unique<ClipStore>(historyPath(), *scheduler, *images, writer);
        monitor = std::make_unique<ClipboardMonitor>(*store, *pasteboard, *reader, *frontmost, *scheduler);
        monitor->start();
    }

    QString historyPath() const { return dir.filePath(QStringLiteral("history.json")); }

    static QString clientPath() { return HarnessPaths::client(); }

    QTemporaryDir dir;
    StoreWriter writer;
    std::unique_ptr<LiveScheduler> scheduler;
    std::unique_ptr<LivePasteboard> pasteboard;
    std::unique_ptr<LiveClipboardReader> reader;
    std::unique_ptr<LiveFrontmostApplication> frontmost;
    std::unique_ptr<ClipImageStore> images;
    std::unique_ptr<ClipStore> store;
    std::unique_ptr<ClipboardMonitor> monitor;
};

// Runs xdotool and answers its output, trimmed.
inline QString xdotool(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Gives the first window `search` finds the keyboard, then presses and lets go of Escape through XTest.
// Chained after the search, xdotool sends each key event to that window, through XTest only while the
// window has the keyboard: the press closes it, the release goes to the gone window as a sent event
// (and fails there), and the server keeps Escape held down for every later test.
inline void pressEscapeIn(const QStringList& search)
{
    xdotool(search + QStringList{"windowfocus", "--sync", "%1"});
    xdotool({"key", "Escape"});
}

// The visible windows of a process, as xdotool names them.
inline QStringList visibleWindows(qint64 pid)
{
    return xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)}).split(u'\n', Qt::SkipEmptyParts);
}

// The frame of the first visible window of a process, from xdotool's shell output.
inline std::optional<QRect> windowFrame(qint64 pid)
{
    for (const QString& id : visibleWindows(pid)) {
        const QStringList lines = xdotool({"getwindowgeometry", "--shell", id}).split(u'\n');
        QHash<QString, int> values;
        for (const QString& line : lines) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1).toInt());
        }
        if (values.value("WIDTH") > 1 && values.value("HEIGHT") > 1)
            return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
    }
    return std::nullopt;
}

// The real program (GLOAMER_BINARY) in a home of its own, and xclip copying to it.
class ProgramFixture : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        if (qEnvironmentVariable("GLOAMER_BINARY").isEmpty())
            GTEST_SKIP() << "GLOAMER_BINARY names no program";
        ASSERT_TRUE(home.isValid());
        releaseHeldKeys();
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

    // Starts the program with its data and settings in the home and `runtime` (made private here) as
    // its runtime folder, where its single-instance rendezvous lives. Copies made before it watches the
    // clipboard are never captured: copies probes until one is in the history file, which also proves
    // the clipboard module is active.
    void launch(const QString& runtime)
    {
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        app.process.setProcessEnvironment(environment);
        ASSERT_TRUE(app.start(qEnvironmentVariable("GLOAMER_BINARY"), {}));
        ASSERT_TRUE(waitFor(
            [&] {
                const QString probe
                    = QStringLiteral("readiness probe ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
                copyText(probe);
                return bool(waitFor([&] { return record(probe).has_value(); }, "the probe in the history", 1000));
            },
            "the program capturing a copy", 20000));
    }

    void copyText(const QString& text)
    {
        clipOwner.stop();
        clipOwner.lines.clear();
        ASSERT_TRUE(clipOwner.start(QStringLiteral("xclip"),
            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet"),
                QStringLiteral("-i")}));
        clipOwner.process.write(text.toUtf8());
        // Handed over at once, also to a caller that runs no event loop next.
        ASSERT_TRUE(clipOwner.process.waitForBytesWritten(5000));
        clipOwner.process.closeWriteChannel();
    }

    QJsonArray history() const
    {
        // Only a regular file: a pipe a test put there would hold this open, a device never end.
        const QString path = dataDir() + QStringLiteral("/history.json");
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return {};
        QFile file(path);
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

    QTemporaryDir home;
    ClientProcess app;
    ClientProcess clipOwner;
};

} // namespace gloamer::test
