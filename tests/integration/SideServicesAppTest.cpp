#include "CaptureHarness.h"

#include "platform/linux/LiveTextRecognition.h"
#include "services/BackupTestSupport.h"
#include "rules/Categorizer.h"
#include "stores/RecordCodec.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QWidget>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>

#include <csignal>
#include <iostream>
#include <random>

namespace gloamer::test {

// Stands in for the desktop's file manager on the session bus and records what it was asked to show.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;

public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
    void ShowFolders(const QStringList& uris, const QString&) { shown << uris; }
};

// The stand-in, on the session bus for as long as this lives.
class FileManagerOnBus {
public:
    FileManagerOnBus() : m_bus(QDBusConnection::sessionBus())
    {
        busConnected = m_bus.isConnected();
        if (!busConnected)
            return;
        objectRegistered = m_bus.registerObject(path, &standIn, QDBusConnection::ExportAllSlots);
        serviceRegistered = m_bus.registerService(service);
    }
    ~FileManagerOnBus()
    {
        if (!busConnected)
            return;
        m_bus.unregisterService(service);
        m_bus.unregisterObject(path);
    }
    FileManagerOnBus(const FileManagerOnBus&) = delete;
    FileManagerOnBus& operator=(const FileManagerOnBus&) = delete;

    FileManagerStandIn standIn;
    bool busConnected = false;
    bool objectRegistered = false;
    bool serviceRegistered = false;

private:
    static inline const QString path = QStringLiteral("/org/freedesktop/FileManager1");
    static inline const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection m_bus;
};

namespace {

// The real program's backups, bug reports and login item, reached through its settings window.
class SideServicesAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        binary = qEnvironmentVariable("GLOAMER_BINARY");
        if (binary.isEmpty())
            GTEST_SKIP() << "GLOAMER_BINARY names no program";
        GLOAMER_NEEDS_PROGRAMS("xdotool", "trayer");
        ASSERT_TRUE(home.isValid());
        QDir().mkpath(desktop());
        QDir().mkpath(home.path() + QStringLiteral("/run"));
        QFile::setPermissions(home.path() + QStringLiteral("/run"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Started through a link outside the build folder, as an installed program would be.
        QDir().mkpath(home.path() + QStringLiteral("/bin"));
        ASSERT_TRUE(QFile::link(binary, installed()));
        ASSERT_TRUE(tray.start(QStringLiteral("trayer"),
            {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24", "--SetDockType",
                "false"}));
    }

    void TearDown() override
    {
        for (ClientProcess* p : {&app, &launched})
            if (p->process.state() != QProcess::NotRunning) {
                p->process.terminate();
                if (!p->process.waitForFinished(3000))
                    p->stop();
            }
        // A program the autostart entry started is no child of this test. Left running, it would keep
        // the chords and the clipboard of the shared display from every test after this one.
        for (const qint64 pid : launchedInstances())
            ::kill(pid_t(pid), SIGTERM);
        if (!waitFor([&] { return launchedInstances().empty(); }, "the launched program ending", 5000))
            for (const qint64 pid : launchedInstances())
                ::kill(pid_t(pid), SIGKILL);
        tray.stop();
    }

    QString keptEntry() const { return home.path() + QStringLiteral("/launched.desktop"); }

    static QString describeProcesses(const QList<qint64>& pids)
    {
        QString text;
        for (const qint64 pid : pids) {
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
            text += QStringLiteral("%1: %2\n")
                        .arg(pid)
                        .arg(commandLine.open(QIODevice::ReadOnly)
                                ? QString::fromLocal8Bit(commandLine.readAll().replace('\0', ' '))
                                : QStringLiteral("(gone)"));
        }
        return text;
    }

    // The processes on their way from an autostart entry to the program it names, other than the one
    // started by the test itself: gio's child before it runs the program, then the program.
    QList<qint64> launchedInstances() const
    {
        const QStringList naming{installed(), autostartEntry(), keptEntry()};
        QList<qint64> found;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool isProcess = false;
            const qint64 pid = entry.toLongLong(&isProcess);
            if (!isProcess || pid == app.process.processId() || pid == launched.process.processId())
                continue;
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
            if (!commandLine.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& argument : commandLine.readAll().split('\0'))
                if (naming.contains(QFile::decodeName(argument))) {
                    found << pid;
                    break;
                }
        }
        return found;
    }

    QString desktop() const { return home.path() + QStringLiteral("/Desktop"); }
    QString installed() const { return home.path() + QStringLiteral("/bin/gloamer"); }
    QString dataDirectory() const { return home.path() + QStringLiteral("/data/Gloamer"); }
    QString autostartEntry() const
    {
        return home.path() + QStringLiteral("/config/autostart/com.brackenloft.gloamer.desktop");
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), home.path() + QStringLiteral("/etc"));
        environment.insert(QStringLiteral("XDG_DESKTOP_DIR"), desktop());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
        environment.insert(QStringLiteral("APPIMAGE"), installed());
        environment.insert(extraEnvironment);
        return environment;
    }
    // What a test adds to the program's environment.
    QProcessEnvironment extraEnvironment;

    void startApp()
    {
        app.process.setProcessEnvironment(environment());
        ASSERT_TRUE(app.start(installed(), {}));
    }

    void stopApp()
    {
        app.process.terminate();
        ASSERT_TRUE(app.process.waitForFinished(10000));
    }

    static QString xdotool(const QStringList& arguments)
    {
        QProcess p;
        p.start(QStringLiteral("xdotool"), arguments);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The visible windows of the program with their frames.
    std::vector<std::pair<QString, QRect>> windows() const
    {
        std::vector<std::pair<QString, QRect>> found;
        const QStringList ids = xdotool({"search", "--onlyvisible", "--pid", QString::number(app.process.processId())})
                                    .split(u'\n', Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            QHash<QString, int> values;
            for (const QString& line : xdotool({"getwindowgeometry", "--shell", id}).split(u'\n')) {
                const qsizetype eq = line.indexOf(u'=');
                if (eq > 0)
                    values.insert(line.left(eq), line.mid(eq + 1).toInt());
            }
            found.emplace_back(
                id, QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT")));
        }
        return found;
    }

    std::optional<QRect> windowOfSize(const QSize& size) const
    {
        for (const auto& [id, frame] : windows())
            if (frame.size() == size)
                return frame;
        return std::nullopt;
    }

    // The first visible window of the program whose title starts with `title`.
    std::optional<QRect> windowTitled(const QString& title) const
    {
        for (const auto& [id, frame] : windows())
            if (xdotool({"getwindowname", id}).startsWith(title))
                return frame;
        return std::nullopt;
    }

    static QImage screenArea(const QRect& area)
    {
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(area);
    }

    // Waits until the area looks the same twice in a row (animations and first paints done).
    static QImage settled(const QRect& area)
    {
        QImage shot;
        waitFor(
            [&] {
                const QImage now = screenArea(area);
                const bool same = now == shot;
                shot = now;
                return same;
            },
            "the window settled", 3000);
        return shot;
    }

    static void click(const QPoint& at)
    {
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        xdotool({"click", "1"});
    }

    // Opens the tray icon's menu and answers its window and frame.
    testing::AssertionResult openTrayMenu(std::pair<QString, QRect>& menu)
    {
        std::optional<QString> icon;
        const auto trayIcon = [&] {
            for (const auto& [id, f] : windows())
                if (f.width() > 1 && f.width() <= 64 && f.height() <= 64)
                    return std::optional(id);
            return std::optional<QString>();
        };
        if (auto r = waitFor([&] { return (icon = trayIcon()).has_value(); }, "the tray icon", 15000); !r)
            return r;
        markWindowsSeen();
        std::optional<std::pair<QString, QRect>> opened;
        const auto newWindow = [&] {
            for (const auto& window : windows())
                if (!m_seen.contains(window.first) && window.second.height() > 40)
                    opened = window;
            return opened.has_value();
        };
        // A click can be lost on a loaded display: one more when the menu does not come.
        for (int attempt = 0; attempt < 2 && !opened; ++attempt) {
            xdotool({"mousemove", "--window", *icon, "5", "5"});
            xdotool({"click", "3"});
            waitFor(newWindow, "the tray menu open", 5000);
        }
        if (!opened)
            return testing::AssertionFailure() << "no tray menu";
        m_seen.insert(opened->first);
        menu = *opened;
        return testing::AssertionSuccess();
    }

    // Opens the settings window from the tray menu and shows its Advanced pane.
    testing::AssertionResult openPane(bool advanced, QRect& frame)
    {
        std::pair<QString, QRect> menu;
        if (auto r = openTrayMenu(menu); !r)
            return r;
        return chooseSettings(advanced, frame);
    }

    // With the tray menu open: its "Settings...", then the Advanced pane if asked.
    testing::AssertionResult chooseSettings(bool advanced, QRect& frame)
    {
        // The menu: "Show / Hide Clipboard", a line, "Settings...".
        xdotool({"key", "Down", "Down", "Return"});
        std::optional<QRect> found;
        if (auto r = waitFor([&] { return (found = windowOfSize({760, 600})).has_value(); }, "settings", 10000); !r)
            return r;
        // The window slides up into place, centred on the screen.
        const QRect place = centredOnScreen({760, 600});
        if (auto r = waitFor([&] { return (found = windowOfSize({760, 600})) == place; }, "the window in place", 5000);
            !r)
            return r;
        frame = *found;
        settled(frame);
        if (!advanced)
            return testing::AssertionSuccess();
        // Advanced is the sidebar's last item, 28 points high, at the foot of its rounded ground. Only the
        // content column right of the sidebar counts: the item lights up under the pointer before the
        // click is handled. A click a loaded server lost is sent once more.
        const QRect column(frame.topLeft() + QPoint(210, 0), QSize(frame.width() - 210, frame.height()));
        const QImage before = screenArea(column);
        const auto shown = [&] { return screenArea(column) != before; };
        const QPoint advancedItem = frame.topLeft() + QPoint(100, 600 - 8 - 10 - 14);
        click(advancedItem);
        if (!waitFor(shown, "the Advanced pane", 4000))
            click(advancedItem);
        if (auto r = waitFor(shown, "the Advanced pane", 8000); !r)
            return r;
        settled(frame);
        return testing::AssertionSuccess();
    }

    // Every file under `root` with its SHA-256.
    static QMap<QString, QByteArray> digests(const QString& root)
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                out.insert(QDir(root).relativeFilePath(path),
                    QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        }
        return out;
    }

    // Places in the settings window, from its top-left corner.
    const QPoint reportButton{683, 248}; // Advanced: "Report..."
    const QPoint exportButton{683, 111}; // Advanced: "Export..."
    const QPoint importButton{683, 161}; // Advanced: "Import..."
    const QPoint loginSwitch{707, 107}; // General: "Open at login"

    // From now on a window counts as new only when it was not there yet.
    void markWindowsSeen()
    {
        m_seen.clear();
        for (const auto& [id, frame] : windows())
            m_seen.insert(id);
    }

    // The next window the program opens, once it stays for a few looks.
    std::optional<std::pair<QString, QRect>> nextWindow(const char* what, int timeoutMs = 10000)
    {
        std::optional<std::pair<QString, QRect>> found;
        int stable = 0;
        waitFor(
            [&] {
                std::optional<std::pair<QString, QRect>> now;
                for (const auto& window : windows())
                    if (!m_seen.contains(window.first) && window.second.height() > 40)
                        now = window;
                stable = now && found && now->first == found->first ? stable + 1 : 0;
                found = now;
                return stable >= 3;
            },
            what, timeoutMs);
        if (found)
            m_seen.insert(found->first);
        return found;
    }

    // The program started next notes each time it hands memory back to the system, from when to when
    // (wall clock, seconds, a line each), in the file returned.
    QString recordTrims()
    {
        const QString trims = home.path() + QStringLiteral("/trims");
        extraEnvironment.insert(
            QStringLiteral("LD_PRELOAD"), QCoreApplication::applicationDirPath() + "/trim_recorder.so");
        extraEnvironment.insert(QStringLiteral("GLOAMER_TEST_TRIM_LOG"), trims);
#if defined(__SANITIZE_ADDRESS__)
        extraEnvironment.insert(QStringLiteral("ASAN_OPTIONS"),
            qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
#endif
        return trims;
    }

    // The CPU time the program's main thread has used so far, in clock ticks.
    qint64 mainThreadTicks() const
    {
        QFile stat(QStringLiteral("/proc/%1/task/%1/stat").arg(app.process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        // Past the command's name in parentheses, utime and stime are the 12th and 13th fields.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.size() < 13 ? -1 : fields[11].toLongLong() + fields[12].toLongLong();
    }

    // Waits for `done` for as long as the program's main thread works: what the main thread shows
    // may come only after work still running there (a reload of a full history takes seconds on a
    // loaded machine, more under the sanitizers). Fails once that thread has idled for seconds without
    // it, which no load explains.
    testing::AssertionResult whileWorking(const std::function<bool()>& done, const std::function<std::string()>& describe)
    {
        constexpr qint64 idleLimitMs = 5000;
        constexpr qint64 overallLimitMs = 300'000;
        // Timers and the clipboard's traffic cost an idle main thread far less than this per second.
        constexpr qint64 busyTicksPerSecond = 5;
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer idle;
        idle.start();
        QElapsedTimer second;
        second.start();
        qint64 ticks = mainThreadTicks();
        while (!done()) {
            if (second.elapsed() >= 1000) {
                const qint64 now = mainThreadTicks();
                if (now - ticks >= busyTicksPerSecond * second.elapsed() / 1000)
                    idle.restart();
                ticks = now;
                second.restart();
            }
            if (idle.elapsed() > idleLimitMs || clock.elapsed() > overallLimitMs)
                return testing::AssertionFailure() << describe() << " after " << clock.elapsed()
                                                   << " ms, the program idle for " << idle.elapsed() << " ms";
            waitFor([] { return false; }, "a poll", 50);
        }
        return testing::AssertionSuccess();
    }

    // Waits until `window` holds the keyboard. The program gives it the keyboard once its main thread
    // reads the window's mapping, which work still running there puts off.
    testing::AssertionResult waitForKeyboard(const QString& window, const char* what)
    {
        QString focus;
        return whileWorking([&] { return (focus = xdotool({"getwindowfocus"})) == window; }, [&] {
            return std::string(what) + " not holding the keyboard, which is with " + focus.toStdString() + " ("
                + xdotool({"getwindowname", focus}).toStdString() + ")";
        });
    }

    // The next window the program opens, waited for as long as its main thread works.
    std::optional<std::pair<QString, QRect>> nextWindowOnceWorked(const char* what)
    {
        std::optional<std::pair<QString, QRect>> found;
        const testing::AssertionResult came = whileWorking(
            [&] { return (found = nextWindow(what, 1000)).has_value(); }, [&] { return std::string("no ") + what; });
        if (!came)
            ADD_FAILURE() << came.message();
        return found;
    }

    // Picks `archive` in the file picker that `button` of the Advanced pane opens.
    testing::AssertionResult pickArchive(const QRect& settings, const QPoint& button, const QString& archive)
    {
        markWindowsSeen();
        click(settings.topLeft() + button);
        // The click waits, as the question does, for an earlier import's reload still holding the
        // main thread (many seconds under the sanitizers on a loaded machine).
        if (!nextWindowOnceWorked("the picker"))
            return testing::AssertionFailure() << "no file picker";
        xdotool({"type", "--delay", "10", archive});
        xdotool({"key", "Return"});
        return testing::AssertionSuccess();
    }

    // A picture as large as a screenshot is on disk: a gradient under four bits of noise in each channel,
    // which PNG cannot squeeze below about 200 KB.
    static QByteArray screenshotLikePng(std::mt19937& rng, int index)
    {
        QImage image(440, 280, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const quint32 noise = rng();
                line[x] = qRgb((x * 200 / image.width() + (noise & 15)) & 255,
                    (y * 200 / image.height() + ((noise >> 4) & 15)) & 255, (index * 37 + ((noise >> 8) & 15)) & 255);
            }
        }
        return *ClipImageStore::pngData(image);
    }

    // What the screen shows in `area`, read by the program's own text recognition at twice the size.
    QString textIn(const QImage& shot)
    {
        const auto lines = textRecognition.recognize(
            shot.scaled(shot.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), {QStringLiteral("eng")});
        return lines ? lines->join(u' ') : QString();
    }

    static QString shotPath(const char* name) { return QDir::temp().filePath(QString::fromLatin1(name)); }

    QString binary;
    QTemporaryDir home;
    ClientProcess tray;
    ClientProcess app;
    ClientProcess launched;
    QSet<QString> m_seen;
    // Each test loads its own engine and frees it, so none of it is left for the leak check at exit.
    LiveTextRecognition textRecognition;
};

TEST_F(SideServicesAppTest, AReportMakesFolderAndZipOnTheDesktopAndTheFileManagerShowsIt)
{
    FileManagerOnBus fileManager;
    if (!fileManager.busConnected)
        GTEST_SKIP() << "needs a session bus";
    ASSERT_TRUE(fileManager.objectRegistered);
    ASSERT_TRUE(fileManager.serviceRegistered);

    startApp();
    QRect settings;
    ASSERT_TRUE(openPane(true, settings));
    settled(settings).save(shotPath("gloamer-side-settings-advanced.png"));
    // "Report..." in the Support section, the last section of the pane.
    // The report window, centred like the settings window but narrower, leaves the button uncovered, so
    // a click a loaded server lost can be sent once more.
    std::optional<QRect> report;
    const auto reportShown = [&] { return (report = windowOfSize({480, 560})).has_value(); };
    click(settings.topLeft() + reportButton);
    if (!waitFor(reportShown, "the report window", 4000))
        click(settings.topLeft() + reportButton);
    ASSERT_TRUE(waitFor(reportShown, "the report window", 8000));
    // A capture over a window of one colour gives back the dragged part of it.
    QWidget target(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    target.setAutoFillBackground(true);
    QPalette palette = target.palette();
    palette.setColor(QPalette::Window, QColor(255, 0, 255));
    target.setPalette(palette);
    target.setGeometry(20, 40, 200, 150);
    target.show();
    ASSERT_TRUE(waitFor([&] { return screenArea(QRect(60, 80, 1, 1)).pixel(0, 0) == qRgb(255, 0, 255); },
        "the coloured window on screen", 5000));
    markWindowsSeen();
    click(report->topLeft() + QPoint(333, 330)); // "Capture"
    // The overlay covers the whole screen; the drag starts only once it is there.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    ASSERT_TRUE(waitFor([&] { return windowOfSize(screen).has_value(); }, "the capture overlay", 10000));
    xdotool({"mousemove", "60", "80", "mousedown", "1", "mousemove", "110", "120", "mousemove", "160", "150", "mouseup",
        "1"});
    ASSERT_TRUE(waitFor([&] { return windowOfSize({480, 560}).has_value(); }, "the report window back", 5000));
    target.hide();

    click(report->topLeft() + QPoint(240, 190)); // the description
    xdotool({"type", "--delay", "20", "The panel froze"});
    const QImage typed = settled(*report);
    typed.save(shotPath("gloamer-side-report-window.png"));

    click(report->topLeft() + QPoint(480 - 20 - 50, 560 - 20 - 12)); // "Create Report"
    ASSERT_TRUE(waitFor([&] { return !fileManager.standIn.shown.isEmpty(); }, "the file manager asked", 10000));
    const QStringList made = QDir(desktop()).entryList({"Gloamer-bug-*"}, QDir::AllEntries);
    ASSERT_EQ(made.size(), 2) << made.join(' ').toStdString();
    EXPECT_TRUE(QFileInfo(desktop() + u'/' + made[0]).isDir());
    EXPECT_EQ(made[1], made[0] + ".zip");
    EXPECT_EQ(fileManager.standIn.shown, QStringList{QUrl::fromLocalFile(desktop() + u'/' + made[1]).toString()});
    QFile markdown(desktop() + u'/' + made[0] + "/report.md");
    ASSERT_TRUE(markdown.open(QIODevice::ReadOnly));
    EXPECT_TRUE(markdown.readAll().contains("The panel froze"));
    const QStringList shots = QDir(desktop() + u'/' + made[0]).entryList({"screenshot-*"}, QDir::Files);
    ASSERT_EQ(shots.size(), 1);
    const QImage shot(desktop() + u'/' + made[0] + u'/' + shots.first());
    EXPECT_NEAR(shot.width(), 100, 1);
    EXPECT_NEAR(shot.height(), 70, 1);
    bool allTargetColour = !shot.isNull();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            allTargetColour = allTargetColour && shot.pixel(x, y) == qRgb(255, 0, 255);
    EXPECT_TRUE(allTargetColour);
    EXPECT_TRUE(waitFor([&] { return !windowOfSize({480, 560}); }, "the report window hidden", 5000));
}

TEST_F(SideServicesAppTest, AReportOnAFreshAccountWithoutADesktopFolderMakesIt)
{
    FileManagerOnBus fileManager;
    if (!fileManager.busConnected)
        GTEST_SKIP() << "needs a session bus";
    ASSERT_TRUE(fileManager.objectRegistered);
    ASSERT_TRUE(fileManager.serviceRegistered);
    // A fresh home: no Desktop folder, and no xdg-user-dirs file naming one.
    ASSERT_TRUE(QDir(desktop()).removeRecursively());

    startApp();
    QRect settings;
    ASSERT_TRUE(openPane(true, settings));
    std::optional<QRect> report;
    const auto reportShown = [&] { return (report = windowOfSize({480, 560})).has_value(); };
    click(settings.topLeft() + reportButton);
    if (!waitFor(reportShown, "the report window", 4000))
        click(settings.topLeft() + reportButton);
    ASSERT_TRUE(waitFor(reportShown, "the report window", 8000));
    click(report->topLeft() + QPoint(240, 190)); // the description
    xdotool({"type", "--delay", "20", "Nothing on my desktop"});
    markWindowsSeen();
    click(report->topLeft() + QPoint(480 - 20 - 50, 560 - 20 - 12)); // "Create Report"
    ASSERT_TRUE(waitFor([&] { return !fileManager.standIn.shown.isEmpty(); }, "the report revealed", 10000));
    EXPECT_FALSE(nextWindow("an alert", 1500)) << "the report failed";
    const QStringList made = QDir(desktop()).entryList({"Gloamer-bug-*"}, QDir::AllEntries);
    ASSERT_EQ(made.size(), 2) << made.join(' ').toStdString();
    EXPECT_EQ(made[1], made[0] + ".zip");
    QFile markdown(desktop() + u'/' + made[0] + "/report.md");
    ASSERT_TRUE(markdown.open(QIODevice::ReadOnly));
    const QByteArray text = markdown.readAll();
    EXPECT_TRUE(text.contains("Nothing on my desktop"));
    // The export in the report says what the program runs beside.
    EXPECT_FALSE(text.contains("accessibility: ?")) << text.toStdString();
    EXPECT_FALSE(text.contains("frontmost app: ? (?)")) << text.toStdString();
    EXPECT_TRUE(waitFor([&] { return !windowOfSize({480, 560}); }, "the report window hidden", 5000));
}

TEST_F(SideServicesAppTest, AZipBombIsRefusedAtOnceAndACutOffBackupIsSaidToBeDamaged)
{
    // Some data the imports must leave as it is.
    ASSERT_TRUE(QDir().mkpath(dataDirectory()));
    writeFile(dataDirectory() + "/history.json", "[]");
    const QMap<QString, QByteArray> before = digests(dataDirectory());

    // About 9 MB on disk whose one file inflates to 9 GiB, as its headers say.
    const QString bomb = home.path() + QStringLiteral("/bomb.zip");
    constexpr qint64 gib = qint64(1) << 30;
    ASSERT_TRUE(makeInflatingZip(bomb, {{"Gloamer/history.json", "[]"}}, "Gloamer/big", 9 * gib, 9 * gib));
    ASSERT_LT(QFileInfo(bomb).size(), 20'000'000);
    // A real backup cut off half way, as a broken download leaves it.
    const QString cut = home.path() + QStringLiteral("/cut.zip");
    {
        QByteArray noise(400'000, Qt::Uninitialized);
        for (qsizetype i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 2654435761u) >> 13);
        ASSERT_TRUE(makeZip(cut, {{"Gloamer/history.json", noise}, {"Gloamer/tags.json", "[]"}}));
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(file.size() / 2));
    }

    startApp();
    QRect settings;
    ASSERT_TRUE(openPane(true, settings));
    // What stands beside the data folder while the import runs, at its largest.
    qint64 mostStaged = 0;
    const auto staged = [&] {
        qint64 bytes = 0;
        for (const QString& folder :
            QDir(home.path() + "/data").entryList({"larkspin-import-*"}, QDir::Dirs | QDir::Hidden)) {
            QDirIterator it(home.path() + "/data/" + folder, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                bytes += QFileInfo(it.next()).size();
        }
        mostStaged = std::max(mostStaged, bytes);
    };
    struct Case {
        const char* name;
        QString archive;
        QString says;
    };
    // A name no file system takes, which the alert shows shortened in its middle.
    const QString longName = home.path() + QStringLiteral("/long-name.zip");
    ASSERT_TRUE(
        makeZip(longName, {{"Gloamer/history.json", "[]"}, {"Gloamer/images/" + QString(300, u'n') + ".png", "x"}}));
    const Case cases[] = {
        {"bomb", bomb, "larger than allowed"},
        {"cut off", cut, "damaged or incomplete"},
        {"long name", longName, "name too long"},
    };
    QList<int> alertWidths;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pickArchive(settings, importButton, c.archive));
        ASSERT_TRUE(nextWindow("the confirmation"));
        QElapsedTimer clock;
        clock.start();
        xdotool({"key", "Return"}); // "Replace"
        // Each new window is read once it has settled: the progress dialog may come and go first.
        std::optional<std::pair<QString, QRect>> alert;
        qint64 shownAfter = -1;
        QString text;
        while (!alert && clock.elapsed() < 60'000) {
            staged();
            for (const auto& window : windows()) {
                if (m_seen.contains(window.first) || window.second.height() <= 40)
                    continue;
                const qint64 seenAt = clock.elapsed();
                m_seen.insert(window.first);
                const QImage shot = settled(window.second);
                text = textIn(shot).simplified();
                if (!text.contains(QStringLiteral("Import failed")))
                    continue;
                alert = window;
                shownAfter = seenAt;
                shot.save(shotPath(std::string(c.name) == "bomb" ? "gloamer-side-import-bomb.png"
                                                                   : "gloamer-side-import-cut.png"));
                break;
            }
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(alert) << "no alert; last window read: " << text.toStdString();
        std::cout << c.name << ": refused " << shownAfter << " ms after the confirmation, with at most "
                  << mostStaged << " bytes unpacked" << std::endl;
        EXPECT_LT(mostStaged, 1'000'000);
        EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
        alertWidths << alert->second.width();
        xdotool({"key", "Return"});
        ASSERT_TRUE(waitFor([&] {
            for (const auto& window : windows())
                if (window.first == alert->first)
                    return false;
            return true;
        }, "the alert closed", 5000));
    }
    stopApp();
    EXPECT_EQ(digests(dataDirectory()), before);
    // However long the name, the alert stays about as narrow as the others, far from the screen's width.
    ASSERT_EQ(alertWidths.size(), 3);
    EXPECT_LE(alertWidths[2], alertWidths[0] * 5 / 4) << alertWidths[2] << " against " << alertWidths[0];
    EXPECT_LT(alertWidths[2], QGuiApplication::primaryScreen()->geometry().width() / 3);
}

TEST_F(SideServicesAppTest, ALongImportShowsItsProgressAndEscapeStopsItLeavingTheData)
{
    ASSERT_TRUE(QDir().mkpath(dataDirectory()));
    writeFile(dataDirectory() + "/history.json", "[]");
    const QMap<QString, QByteArray> before = digests(dataDirectory());
    // A backup that honestly unpacks to 6 GiB: allowed, and long to unpack.
    const QString large = home.path() + QStringLiteral("/large.zip");
    ASSERT_TRUE(makeInflatingZip(large, {{"Gloamer/history.json", "[1]"}}, "Gloamer/big", qint64(6) << 30, qint64(6) << 30));

    startApp();
    QRect settings;
    ASSERT_TRUE(openPane(true, settings));
    ASSERT_TRUE(pickArchive(settings, importButton, large));
    ASSERT_TRUE(nextWindow("the confirmation"));
    xdotool({"key", "Return"}); // "Replace"
    const auto progress = nextWindow("the progress");
    ASSERT_TRUE(progress);
    const auto staging = [&] {
        return QDir(home.path() + "/data").entryList({"larkspin-import-*"}, QDir::Dirs | QDir::Hidden);
    };
    ASSERT_TRUE(waitFor([&] { return !staging().isEmpty(); }, "the unpacking under way", 10000));
    const QImage shot = settled(progress->second);
    shot.save(shotPath("gloamer-side-import-progress.png"));
    const QString text = textIn(shot).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Importing"))) << text.toStdString();

    xdotool({"windowfocus", "--sync", progress->first});
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitFor(
        [&] {
            for (const auto& window : windows())
                if (window.first == progress->first)
                    return false;
            return staging().isEmpty();
        },
        "the import stopped", 20000));
    // Stopped on purpose: no alert follows.
    EXPECT_FALSE(nextWindow("an alert", 2000));
    stopApp();
    EXPECT_EQ(digests(dataDirectory()), before);
}

TEST_F(SideServicesAppTest, OpenAtLoginWritesTheAutostartEntryThatStartsTheProgram)
{
    GLOAMER_NEEDS_PROGRAMS("gio");
    startApp();
    QRect settings;
    ASSERT_TRUE(openPane(false, settings));
    // The "Open at login" switch, the first row of the General pane.
    const QPoint toggle = settings.topLeft() + loginSwitch;
    click(toggle);
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(autostartEntry()); }, "the autostart entry", 5000));
    QFile entry(autostartEntry());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.contains("Exec=" + QFile::encodeName(installed()) + "\n")) << text.toStdString();
    // Kept for the launch below: the running instance comes forward on it, and its panel then takes
    // the place of the settings window.
    ASSERT_TRUE(QFile::copy(autostartEntry(), keptEntry()));

    click(toggle);
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(autostartEntry()); }, "the entry removed", 5000));

    // The entry, launched as the desktop does at login, starts the program: here a second instance,
    // which hands over to the first and leaves. gio is done once it has started the program, which
    // may take seconds more to find the running one; the first instance stays until then, since a
    // launch that finds none stays as the one instance.
    launched.process.setProcessEnvironment(environment());
    ASSERT_TRUE(launched.start(QStringLiteral("gio"), {QStringLiteral("launch"), keptEntry()}));
    EXPECT_TRUE(launched.process.waitForFinished(10000));
    EXPECT_EQ(launched.process.exitCode(), 0);
    QList<qint64> left;
    EXPECT_TRUE(waitFor([&] { return (left = launchedInstances()).empty(); }, "the launched instance leaving", 30000))
        << describeProcesses(left).toStdString();
}

TEST_F(SideServicesAppTest, NeitherTheTrayMenuNorSettingsOfferUpdates)
{
    // New versions come from the package manager: the program has no update driver, so the tray menu's
    // update entries and the Updates section of settings never show.
    startApp();
    std::pair<QString, QRect> menu;
    ASSERT_TRUE(openTrayMenu(menu));
    const QImage menuShot = settled(menu.second);
    menuShot.save(shotPath("gloamer-side-tray-menu.png"));
    const QString menuText = textIn(menuShot);
    // The menu is read: its own entries are there.
    EXPECT_TRUE(menuText.contains(QStringLiteral("Settings"))) << menuText.toStdString();
    EXPECT_TRUE(menuText.contains(QStringLiteral("Quit"))) << menuText.toStdString();
    EXPECT_FALSE(menuText.contains(QStringLiteral("Update"), Qt::CaseInsensitive)) << menuText.toStdString();
    // Straight on to "Settings...": an Escape to close the menu can be lost on a loaded display.
    QRect settings;
    ASSERT_TRUE(chooseSettings(false, settings));
    const QImage general = settled(settings);
    general.save(shotPath("gloamer-side-settings-general.png"));
    const QString generalText = textIn(general);
    // One word of the row is enough to show the pane was read: recognition can misread a short word
    // beside it ("Open af login").
    EXPECT_TRUE(generalText.contains(QStringLiteral("login"))) << generalText.toStdString();
    EXPECT_TRUE(generalText.contains(QStringLiteral("Permissions"))) << generalText.toStdString();
    EXPECT_FALSE(generalText.contains(QStringLiteral("Update"), Qt::CaseInsensitive)) << generalText.toStdString();
    EXPECT_FALSE(generalText.contains(QStringLiteral("Check automatically"))) << generalText.toStdString();
}

TEST_F(SideServicesAppTest, ExportWipeAndImportGiveBackTheSameFiles)
{
    // A full history of 10,000 clips, 200 of them pictures of screenshot size, in the program's own
    // encoding. Written at once: adding them one by one compares each with all before it, which takes
    // minutes in a sanitized build.
    qint64 pictureBytes = 0;
    {
        ASSERT_TRUE(QDir().mkpath(dataDirectory() + "/images"));
        StoreWriter writer;
        ClipImageStore images(dataDirectory() + "/images", &writer);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        std::mt19937 rng(19);
        QList<ClipItem> clips;
        for (int i = 0; i < ClipStore::hardCap; ++i) {
            ClipItem clip;
            clip.id = QUuid::createUuid();
            clip.date = now.addSecs(-i);
            if (i % 50 == 0) {
                const QByteArray png = screenshotLikePng(rng, i);
                pictureBytes += png.size();
                clip.renderType = RenderType::image;
                clip.imageFileName = images.save(png);
                clip.content = QStringLiteral("Image %1").arg(i);
            } else {
                clip.content = QStringLiteral("clip %1 of the exported history").arg(i);
            }
            clips.append(clip);
        }
        writer.flush();
        const RecordCodec::Encoded history = RecordCodec::encodeClips(clips);
        ASSERT_TRUE(history.has_value());
        writeFile(dataDirectory() + "/history.json", *history);
    }
    ASSERT_EQ(QDir(dataDirectory() + "/images").entryList(QDir::Files).size(), 200);
    ASSERT_GT(pictureBytes, 200 * 180'000);

    startApp();
    QRect settings;
    ASSERT_TRUE(openPane(true, settings));
    const QString archive = home.path() + QStringLiteral("/Gloamer-Backup.zip");
    ASSERT_TRUE(pickArchive(settings, exportButton, archive));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(archive); }, "the export", 20000));
    stopApp();
    const QMap<QString, QByteArray> exported = digests(dataDirectory());
    ASSERT_GE(exported.size(), 201);

    ASSERT_TRUE(QDir(dataDirectory()).removeRecursively());
    startApp();
    ASSERT_TRUE(openPane(true, settings));
    ASSERT_TRUE(pickArchive(settings, importButton, archive));
    ASSERT_TRUE(nextWindow("the confirmation"));
    xdotool({"key", "Return"}); // "Replace"
    ASSERT_TRUE(waitFor(
        [&] { return QFileInfo::exists(home.path() + "/data/Gloamer.pre-import-backup"); }, "the import", 20000));
    stopApp();
    EXPECT_EQ(digests(dataDirectory()), exported);
}

TEST_F(SideServicesAppTest, ABackupThisVersionCannotReadIsRefusedAndTheClipsStayOnDisk)
{
    const auto history = [](const QString& content, const char* category) {
        ClipItem clip;
        clip.id = QUuid::createUuid();
        clip.date = QDateTime::currentDateTimeUtc();
        clip.content = content;
        QByteArray bytes = RecordCodec::encodeClips({clip}).value_or(QByteArray());
        bytes.replace("\"category\":\"text\"", QByteArray("\"category\":\"") + category + '"');
        return bytes;
    };
    ASSERT_TRUE(QDir().mkpath(dataDirectory()));
    writeFile(dataDirectory() + "/history.json", history("a clip of mine", "text"));
    // The program may rewrite the history as it runs (what it learned of a clip): what must stay is the
    // set of files and the clips in them.
    const auto clipsIn = [](const QString& folder) {
        QStringList contents;
        QFile file(folder + "/history.json");
        if (file.open(QIODevice::ReadOnly))
            for (const ClipItem& clip : RecordCodec::decodeClips(file.readAll()).value_or(QList<ClipItem>()))
                contents << clip.content;
        return contents;
    };
    const QStringList files = digests(dataDirectory()).keys();
    // As a later version might write it: one clip of a kind this one does not know.
    const QString later = home.path() + QStringLiteral("/later.zip");
    ASSERT_TRUE(makeZip(later, {{"Gloamer/history.json", history("from a later version", "hologram")}}));
    const QString good = home.path() + QStringLiteral("/good.zip");
    ASSERT_TRUE(makeZip(good, {{"Gloamer/history.json", history("from a good backup", "text")}}));
    const QString parked = home.path() + "/data/Gloamer.pre-import-backup";

    startApp();
    QRect settings;
    ASSERT_TRUE(openPane(true, settings));
    ASSERT_TRUE(pickArchive(settings, importButton, later));
    ASSERT_TRUE(nextWindow("the confirmation"));
    xdotool({"key", "Return"}); // "Replace"
    const auto alert = nextWindow("the alert", 30000);
    ASSERT_TRUE(alert);
    const QImage shot = settled(alert->second);
    shot.save(shotPath("gloamer-side-import-unreadable.png"));
    const QString text = textIn(shot).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Import failed"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("newer version"))) << text.toStdString();
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& window : windows())
                if (window.first == alert->first)
                    return false;
            return true;
        },
        "the alert closed", 5000));
    EXPECT_EQ(digests(dataDirectory()).keys(), files);
    EXPECT_EQ(clipsIn(dataDirectory()), QStringList{"a clip of mine"});
    EXPECT_FALSE(QFileInfo::exists(parked));

    // The next import, of a backup that reads: the clips wait beside it.
    ASSERT_TRUE(pickArchive(settings, importButton, good));
    ASSERT_TRUE(nextWindow("the confirmation"));
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(parked); }, "the import", 20000));
    stopApp();
    EXPECT_EQ(clipsIn(parked), QStringList{"a clip of mine"});
    EXPECT_EQ(clipsIn(dataDirectory()), QStringList{"from a good backup"});
}

TEST_F(SideServicesAppTest, ImportsThroughADataFolderThatIsALinkKeepTheLinkAndTheDataWhereItPoints)
{
    // The data folder is a link to a folder elsewhere: on another disk when the run provides one
    // (GLOAMER_TEST_OTHER_DISK, a mount point), else in another folder of this home.
    const QString disk = qEnvironmentVariable("GLOAMER_TEST_OTHER_DISK", home.path() + QStringLiteral("/elsewhere"));
    QDir().mkpath(disk);
    QTemporaryDir place(disk + QStringLiteral("/gloamer-XXXXXX"));
    ASSERT_TRUE(place.isValid());
    const QString target = place.path() + QStringLiteral("/Clips");
    const auto history = [](const QString& content) {
        ClipItem clip;
        clip.id = QUuid::createUuid();
        clip.date = QDateTime::currentDateTimeUtc();
        clip.content = content;
        return RecordCodec::encodeClips({clip}).value_or(QByteArray());
    };
    const auto clipsIn = [](const QString& folder) {
        QStringList contents;
        QFile file(folder + "/history.json");
        if (file.open(QIODevice::ReadOnly))
            for (const ClipItem& clip : RecordCodec::decodeClips(file.readAll()).value_or(QList<ClipItem>()))
                contents << clip.content.toString();
        return contents;
    };
    writeFile(target + "/history.json", history("before the imports"));
    ASSERT_TRUE(QDir().mkpath(home.path() + "/data"));
    ASSERT_TRUE(QFile::link(target, dataDirectory()));
    const QString first = home.path() + QStringLiteral("/first.zip");
    ASSERT_TRUE(makeZip(first, {{"Gloamer/history.json", history("from the first backup")}}));
    const QString second = home.path() + QStringLiteral("/second.zip");
    ASSERT_TRUE(makeZip(second, {{"Gloamer/history.json", history("from the second backup")}}));
    const QString parked = target + QStringLiteral(".pre-import-backup");

    startApp();
    QRect settings;
    ASSERT_TRUE(openPane(true, settings));
    for (const auto& [archive, before, now] :
        {std::tuple{first, "before the imports", "from the first backup"},
            std::tuple{second, "from the first backup", "from the second backup"}}) {
        SCOPED_TRACE(now);
        ASSERT_TRUE(pickArchive(settings, importButton, archive));
        ASSERT_TRUE(nextWindow("the confirmation"));
        xdotool({"key", "Return"}); // "Replace"
        ASSERT_TRUE(waitFor([&] { return clipsIn(parked) == QStringList{before}; }, "the import", 30000));
        EXPECT_TRUE(QFileInfo(dataDirectory()).isSymLink());
        EXPECT_EQ(QFileInfo(dataDirectory()).symLinkTarget(), target);
        EXPECT_EQ(clipsIn(target), QStringList{now});
        EXPECT_FALSE(QFileInfo::exists(home.path() + "/data/Gloamer.pre-import-backup"));
    }
    stopApp();

    // After a restart the program still reads and writes through the link: a copy lands beside the
    // second backup's clip, on the link's side.
    startApp();
    ASSERT_TRUE(openPane(false, settings)); // the program is up and capturing
    ClientProcess copier;
    ASSERT_TRUE(copier.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-i"}));
    copier.process.write("copied after the restart");
    copier.process.closeWriteChannel();
    ASSERT_TRUE(waitFor([&] { return clipsIn(target).size() == 2; }, "the copy saved", 15000));
    stopApp();
    EXPECT_TRUE(QFileInfo(dataDirectory()).isSymLink());
    EXPECT_EQ(QFileInfo(dataDirectory()).symLinkTarget(), target);
    EXPECT_EQ(clipsIn(target), (QStringList{"copied after the restart", "from the second backup"}));
    // Beside the link: the link itself and the lock that keeps one writer per data folder, nothing of
    // the imports.
    EXPECT_EQ(QDir(home.path() + "/data")
                  .entryList({"Gloamer*", "larkspin-import-*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList{"Gloamer", "Gloamer.lock"}));
}

// Every copy made across imports is kept: in the data an import parks, or in the history after it.
// The swap and the reload hold the main thread for seconds, while copies come and go on the clipboard
// several times a second.
TEST_F(SideServicesAppTest, EveryCopyMadeWhileImportsSwapTheDataIsKept)
{
    GLOAMER_NEEDS_PROGRAMS("xclip");
    // Full histories on both sides, of paragraphs as a real history holds, so that every swap and
    // reload holds the main thread for seconds.
    const auto history = [](const char* what) {
        static const QStringList words = QStringLiteral(
            "the report meeting tomorrow please review budget draft client server deploy change thanks "
            "update schedule invoice project design release question answer café naïve Zürich 日本語 résumé")
                                             .split(u' ');
        QList<ClipItem> clips;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < ClipStore::hardCap; ++i) {
            QString paragraph = QStringLiteral("%1 clip %2:").arg(QLatin1String(what)).arg(i);
            for (int w = 0; w < 60 + i % 90; ++w)
                paragraph += u' ' + words[(i * 7 + w * 13) % words.size()];
            ClipItem clip = Categorizer::classify(paragraph, ClipText(paragraph), QStringLiteral("Editor"), std::nullopt);
            clip.date = now.addSecs(-60 - i);
            clips.append(clip);
        }
        return RecordCodec::encodeClips(clips).value_or(QByteArray());
    };
    ASSERT_TRUE(QDir().mkpath(dataDirectory()));
    writeFile(dataDirectory() + "/history.json", history("an old"));
    const QString archive = home.path() + QStringLiteral("/Large-Backup.zip");
    ASSERT_TRUE(makeZip(archive, {{"Gloamer/history.json", history("a backed-up")}}));
    const auto clipsIn = [](const QString& folder) {
        QSet<QString> contents;
        QFile file(folder + "/history.json");
        if (file.open(QIODevice::ReadOnly))
            for (const ClipItem& clip : RecordCodec::decodeClips(file.readAll()).value_or(QList<ClipItem>()))
                contents << clip.content.toString();
        return contents;
    };
    const auto inode = [](const QString& path) {
        struct stat info { };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };

    // The program hands the memory its allocator keeps free back to the system now and then, which
    // holds the clipboard's reading thread for as long: never while copies keep coming.
    const QString trims = recordTrims();
    startApp();
    QRect settings;
    ASSERT_TRUE(openPane(true, settings));

    // Copies one after another for as long as the imports run. Each xclip tells, request by request,
    // what the program fetched: a log that reached "request number 2" is a copy whose text the program
    // read. Each copy stays on the clipboard until the program has fetched it, at least 0.15 s and at
    // most a second: a loaded machine may keep any client from the processor for a few hundred
    // milliseconds, and a copy gone before a read of a dozen round trips could finish would measure the
    // scheduler, not the program. A copy left unread for its whole second is the program's fault.
    // ".begun" holds the time xclip was started and the time it was seen holding the clipboard: the
    // moment it took the clipboard lies between them.
    const QString copies = home.path() + QStringLiteral("/copies");
    QDir().mkpath(copies);
    writeFile(copies + "/go", "");
    ClientProcess copier;
    ASSERT_TRUE(copier.start(QStringLiteral("/bin/bash"),
        {"-c",
            // Times in microseconds, read without starting a process: a loaded machine is slow to start one.
            "i=0; while [ -e \"$1/go\" ]; do\n"
            "  t=${EPOCHREALTIME/,/.}; started=${t/./}\n"
            "  printf 'a copy made across the imports, number %d' $i"
            "    | xclip -selection clipboard -i -verbose >\"$1/$i.log\" 2>&1 &\n"
            "  until grep -q 'Waiting for selection requests' \"$1/$i.log\" 2>/dev/null"
            "    || [ $(( ${EPOCHREALTIME//[.,]/} - started )) -ge 5000000 ]; do sleep 0.01; done\n"
            "  s=$t; t=${EPOCHREALTIME/,/.}; took=${t/./}; echo $s $t >\"$1/$i.begun\"\n"
            "  until grep -q 'request number 2' \"$1/$i.log\""
            "    && [ $(( ${EPOCHREALTIME//[.,]/} - took )) -ge 150000 ]; do\n"
            "    if [ $(( ${EPOCHREALTIME//[.,]/} - took )) -ge 1000000 ]; then\n"
            "      grep -q 'request number 2' \"$1/$i.log\" || : >\"$1/$i.unasked\"; break\n"
            "    fi; sleep 0.01\n"
            "  done\n"
            "  i=$((i+1))\n"
            "done; sleep 1; kill $(jobs -p) 2>/dev/null; exit 0",
            "copier", copies}));

    QSet<QString> found;
    constexpr int imports = 10;
    for (int round = 0; round < imports; ++round) {
        SCOPED_TRACE(round);
        const ino_t before = inode(dataDirectory());
        ASSERT_TRUE(pickArchive(settings, importButton, archive));
        // The last import's reload and rescoring may still hold the main thread for a while (many
        // seconds under the sanitizers), and the question waits for it.
        const auto question = nextWindowOnceWorked("the confirmation");
        ASSERT_TRUE(question);
        // On a loaded machine the question may be on screen a while before it holds the keyboard.
        ASSERT_TRUE(waitForKeyboard(question->first, "the question"));
        xdotool({"key", "Return"}); // "Replace"
        // The copies begun by now; the one after next was surely made after the user's Replace.
        const int begunAtReplace = int(QDir(copies).entryList({"*.log"}, QDir::Files).size());
        const QString parked = home.path() + "/data/Gloamer.pre-import-backup";
        ASSERT_TRUE(waitFor([&] { return inode(parked) == before; }, "the import", 60000));
        // Read at once: the next import discards it.
        const QSet<QString> kept = clipsIn(parked);
        EXPECT_GE(kept.size(), ClipStore::hardCap - 1);
        found += kept;
        // A copy made after Replace belongs to the new history, not to the data put aside.
        QStringList parkedAfterReplace;
        for (int copy = begunAtReplace + 1; copy < begunAtReplace + 200; ++copy)
            if (kept.contains(QStringLiteral("a copy made across the imports, number %1").arg(copy)))
                parkedAfterReplace << QString::number(copy);
        EXPECT_TRUE(parkedAfterReplace.isEmpty())
            << "copies made after Replace put aside with the old data: " << parkedAfterReplace.join(' ').toStdString();
        // A few copies after the swap before the next import.
        QElapsedTimer pause;
        pause.start();
        waitFor([&] { return pause.elapsed() > 1500; }, "copies after the import", 3000);
    }
    QFile::remove(copies + "/go");
    ASSERT_TRUE(copier.process.waitForFinished(10000));
    // The last copy has its time to be taken before the program quits and writes the history.
    QElapsedTimer settle;
    settle.start();
    waitFor([&] { return settle.elapsed() > 1000; }, "the last copy taken", 2000);
    stopApp();
    found += clipsIn(dataDirectory());

    // Every copy counts, whether or not the program's read of it came while the main thread was held.
    QStringList lost;
    // Of those, the copies the program never asked for at all, which tells a read that came too late
    // from one whose answer went astray.
    QStringList neverAsked;
    // Copies the program left unread for the whole second they stayed: its reading thread was held up
    // (on the allocator, or behind the main thread) far longer than any scheduling delay.
    QStringList unasked;
    int made = 0;
    int read = 0;
    for (;; ++made) {
        QFile log(copies + QStringLiteral("/%1.log").arg(made));
        if (!log.open(QIODevice::ReadOnly))
            break;
        const QString text = QStringLiteral("a copy made across the imports, number %1").arg(made);
        const bool asked = log.readAll().contains("request number 2");
        if (asked)
            ++read;
        if (QFileInfo::exists(copies + QStringLiteral("/%1.unasked").arg(made)))
            unasked << QString::number(made);
        if (!found.contains(text)) {
            lost << QString::number(made);
            if (!asked)
                neverAsked << QString::number(made);
        }
    }
    std::cerr << made << " copies made, " << read << " read by the program\n";
    EXPECT_GT(made, imports * 10);
    EXPECT_TRUE(lost.isEmpty()) << "copies kept nowhere: " << lost.join(' ').toStdString()
                                << "; of them never asked for: " << neverAsked.join(' ').toStdString();
    EXPECT_TRUE(unasked.isEmpty()) << "the clipboard reader held up: copies a second on the clipboard never asked for: "
                                   << unasked.join(' ').toStdString();
    // A return is due once the clipboard has been quiet for a second. One begun after a copy was seen
    // on the clipboard and less than that after its xclip was started is surely a fault, however late
    // the copier, busy on a loaded machine, saw it. A slow start of xclip is quiet the program saw.
    std::vector<std::pair<double, double>> begun; // started, seen holding the clipboard
    for (int copy = 0; copy < made; ++copy) {
        QFile time(copies + QStringLiteral("/%1.begun").arg(copy));
        const QList<QByteArray> times
            = time.open(QIODevice::ReadOnly) ? time.readAll().trimmed().split(' ') : QList<QByteArray>();
        if (times.size() == 2)
            begun.emplace_back(times[0].toDouble(), times[1].toDouble());
    }
    QStringList duringCopies;
    QFile trimLog(trims);
    if (trimLog.open(QIODevice::ReadOnly))
        for (const QByteArray& line : trimLog.readAll().split('\n')) {
            const QList<QByteArray> times = line.split(' ');
            if (times.size() != 2)
                continue;
            const double start = times[0].toDouble();
            if (std::any_of(begun.begin(), begun.end(),
                    [&](const auto& copy) { return copy.second <= start && start - copy.first < 0.9; }))
                duringCopies << QString::fromLatin1(line);
        }
    EXPECT_TRUE(duringCopies.isEmpty()) << "memory handed back while copies came: "
                                        << duringCopies.join(", ").toStdString();
}

TEST_F(SideServicesAppTest, AMaliciousBackupIsRefusedAndTheDataStaysAsItWas)
{
    startApp();
    // A copy gives the program a history to keep.
    QRect settings;
    ASSERT_TRUE(openPane(false, settings));
    ClientProcess copier;
    ASSERT_TRUE(copier.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-i"}));
    copier.process.write("a clip the import must not touch");
    copier.process.closeWriteChannel();
    ASSERT_TRUE(
        waitFor([&] { return QFileInfo(dataDirectory() + "/history.json").size() > 2; }, "the history written", 10000));
    stopApp(); // the data as the program leaves it, written in full
    const QMap<QString, QByteArray> before = digests(dataDirectory());
    ASSERT_TRUE(before.contains("history.json"));

    const QString hostile = home.path() + QStringLiteral("/hostile.zip");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {"-c",
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
            "    z.writestr('Gloamer/history.json', '[]')\n"
            "    z.writestr('Gloamer/../escaped.txt', 'out')\n",
            hostile});
    ASSERT_TRUE(python.waitForFinished(10000) && python.exitCode() == 0);

    startApp();
    ASSERT_TRUE(openPane(true, settings));
    // Each step opens a window of its own: the picker, the confirmation, then the alert.
    ASSERT_TRUE(pickArchive(settings, importButton, hostile));
    ASSERT_TRUE(nextWindow("the confirmation"));
    xdotool({"key", "Return"}); // "Replace", the default button
    const auto alert = nextWindow("the alert");
    ASSERT_TRUE(alert);
    settled(alert->second).save(shotPath("gloamer-side-import-failed.png"));
    xdotool({"key", "Return"});
    stopApp();
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/data/escaped.txt"));
    EXPECT_EQ(digests(dataDirectory()), before);
}

// Memory the allocator keeps free is handed back once the clipboard has been quiet, with every reading
// thread back in its wait: a reader that never counted itself back would keep it for good.
TEST_F(SideServicesAppTest, TheMemoryIsHandedBackOnceTheClipboardIsQuiet)
{
    GLOAMER_NEEDS_PROGRAMS("xclip");
    const QString trims = recordTrims();
    startApp();
    QRect settings;
    ASSERT_TRUE(openPane(false, settings)); // the program is up and capturing
    const QString text = QStringLiteral("a copy before a quiet while");
    ClientProcess copier;
    ASSERT_TRUE(copier.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-i"}));
    copier.process.write(text.toUtf8());
    copier.process.closeWriteChannel();
    const auto saved = [&] {
        QFile file(dataDirectory() + "/history.json");
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QList<ClipItem> clips = RecordCodec::decodeClips(file.readAll()).value_or(QList<ClipItem>());
        return std::any_of(
            clips.begin(), clips.end(), [&](const ClipItem& clip) { return clip.content.toString() == text; });
    };
    ASSERT_TRUE(waitFor(saved, "the copy saved", 15000));
    const double savedAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const auto returnedSince = [&] {
        QFile log(trims);
        if (!log.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (const QList<QByteArray> times = line.split(' '); times.size() == 2 && times[0].toDouble() > savedAt)
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor(returnedSince, "the memory handed back after the copy", 30000));
    stopApp();
}

} // namespace
} // namespace gloamer::test

#include "SideServicesAppTest.moc"
#include "support/NeededPrograms.h"
