// The real program beside the real desktop portal (xdg-desktop-portal with its GTK backend, as GNOME
// runs it), both as one ordinary user on a session bus of the test's own. The portal tells its callers
// apart by looking at /proc/<pid>/root, which a non-dumpable process's is root's: a program that made
// itself non-dumpable before the portal saw it gets every call refused. As root the portal could look
// at anything, so the tests run as the session's browser user when they run as root.
#include "OrdinaryUserProgram.h"

#include <QPixmap>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTest>

#include <X11/Xlib.h>

#include <signal.h>

namespace gloamer::test {
namespace {

const QString kPortal = QStringLiteral("/usr/libexec/xdg-desktop-portal");
const QString kPortalGtk = QStringLiteral("/usr/libexec/xdg-desktop-portal-gtk");

// The positions a window of another client takes, as the X server reports them: every move of every
// top-level window from the moment this is made.
class MoveRecorder {
public:
    MoveRecorder() : m_display(XOpenDisplay(nullptr))
    {
        if (m_display)
            XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        if (m_display)
            XSync(m_display, False);
    }
    ~MoveRecorder()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display; }

    // The vertical positions `window` was given, in order.
    QList<int> topsOf(unsigned long window)
    {
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == ConfigureNotify)
                m_tops[event.xconfigure.window] << event.xconfigure.y;
            else if (event.type == CreateNotify)
                m_tops[event.xcreatewindow.window] << event.xcreatewindow.y;
        }
        return m_tops.value(window);
    }

private:
    Display* m_display;
    QHash<unsigned long, QList<int>> m_tops;
};

class DesktopPortalAppTest : public OrdinaryUserProgram {
protected:
    void SetUp() override
    {
        OrdinaryUserProgram::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GLOAMER_NEEDS_PROGRAMS("dbus-daemon", "gdbus", "xdotool", kPortal, kPortalGtk);
        ASSERT_NO_FATAL_FAILURE(makeUsersFolder(home->path() + QStringLiteral("/config/glib-2.0/settings")));
        environment = userEnvironment();
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home->path() + QStringLiteral("/cache"));
        // The GNOME backend is the one the portal picks under GNOME; it reads the desktop's settings
        // where GSettings keeps them, here a key file in the scratch home.
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        environment.remove(QStringLiteral("SESSION_MANAGER"));
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    }

    void TearDown() override
    {
        if (app.process.state() != QProcess::NotRunning) {
            app.process.terminate();
            app.process.waitForFinished(5000);
        }
        OrdinaryUserProgram::TearDown();
        // The portal and its backend end with their bus, and the document portal's mount in the runtime
        // folder with it; until then the scratch home cannot go.
        if (busPid > 0) {
            ::kill(pid_t(busPid), SIGTERM);
            const QString documents = runtime() + QStringLiteral("/doc");
            waitFor(
                [&] {
                    QFile mounts(QStringLiteral("/proc/self/mounts"));
                    return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(busPid))
                        && (!mounts.open(QIODevice::ReadOnly) || !mounts.readAll().contains(documents.toUtf8()));
                },
                "the test's bus and the portals on it gone", 10000);
        }
    }

    // The desktop's settings as GNOME's settings panel leaves them, written before anything reads them.
    void setGnome(const QByteArray& keyFile)
    {
        const QString path = home->path() + QStringLiteral("/config/glib-2.0/settings/keyfile");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(keyFile);
        file.close();
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid, gid), 0);
    }

    // A session bus of the user's own, which starts the portal on the first call as a session's does.
    void startBus()
    {
        QProcess bus;
        bus.setProcessEnvironment(environment);
        const QStringList command = asUser(QStringLiteral("dbus-daemon"),
            {"--session", "--fork", "--print-address=1", "--print-pid=1"});
        bus.start(command.first(), command.mid(1));
        ASSERT_TRUE(bus.waitForFinished(10000));
        const QStringList lines = QString::fromUtf8(bus.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << bus.readAllStandardError().toStdString();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), lines[0]);
        busPid = lines[1].toLongLong();
    }

    // Asks the portal for the colour scheme as another program of the user would; a GNOME session has
    // it running before anything it autostarts. Fails clearly when the portal never answers.
    testing::AssertionResult portalRunning()
    {
        QProcess call;
        call.setProcessEnvironment(environment);
        const QStringList command = asUser(QStringLiteral("gdbus"),
            {"call", "--session", "--dest", "org.freedesktop.portal.Desktop", "--object-path",
                "/org/freedesktop/portal/desktop", "--method", "org.freedesktop.portal.Settings.Read",
                "org.freedesktop.appearance", "color-scheme"});
        call.start(command.first(), command.mid(1));
        if (!call.waitForFinished(60000) || call.exitCode() != 0)
            return testing::AssertionFailure() << "the desktop portal did not answer: "
                                               << call.readAllStandardError().toStdString();
        const QByteArray answer = call.readAllStandardOutput().trimmed();
        if (!answer.contains("uint32 1"))
            return testing::AssertionFailure() << "the portal does not say prefer-dark: " << answer.toStdString();
        return testing::AssertionSuccess();
    }

    // With no accessibility bus on this session bus the onboarding window opens at launch: Escape sends
    // it away (a key typed while it still takes the keyboard can be lost, so until it is gone).
    void dismissOnboarding()
    {
        const QStringList welcome{"search", "--onlyvisible", "--name", "^Welcome to Gloamer$"};
        ASSERT_TRUE(waitFor([&] { return !xdotool(welcome).isEmpty(); }, "the onboarding window at launch", 15000));
        ASSERT_TRUE(waitFor(
            [&] {
                if (xdotool(welcome).isEmpty())
                    return true;
                pressEscapeIn(welcome);
                return false;
            },
            "the onboarding window dismissed", 15000));
    }

    QProcessEnvironment environment;
    qint64 busPid = 0;
};

// The mean lightness of an image, 0 to 255.
int meanLightness(const QImage& image)
{
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2, ++count)
            sum += QColor(image.pixel(x, y)).lightness();
    return count ? int(sum / count) : 0;
}

// GNOME's Dark Style and Reduce Animation, set before the program starts: its panel opens dark and
// where it is to stay, with no slide; and the program is non-dumpable all the same.
TEST_F(DesktopPortalAppTest, DarkStyleAndReducedMotionSetBeforeTheStartAreHonouredByTheFirstPanel)
{
    ASSERT_NO_FATAL_FAILURE(setGnome("[org/gnome/desktop/interface]\n"
                                     "color-scheme='prefer-dark'\n"
                                     "enable-animations=false\n"));
    ASSERT_NO_FATAL_FAILURE(startBus());
    ASSERT_TRUE(portalRunning());
    ASSERT_TRUE(start(app, environment));
    ASSERT_TRUE(capturesACopy());
    EXPECT_TRUE(notDumpable({"mem", "environ", "root"}));

    ASSERT_NO_FATAL_FAILURE(dismissOnboarding());

    MoveRecorder moves;
    ASSERT_TRUE(moves.isOpen());
    xdotool({"key", "--clearmodifiers", "super+d"});
    std::optional<QRect> panel;
    ASSERT_TRUE(waitFor(
        [&] { return (panel = windowFrame(app.process.processId())).has_value(); }, "the panel showing", 15000));
    QString panelWindow;
    for (const QString& id : visibleWindows(app.process.processId()))
        if (xdotool({"getwindowgeometry", id}).contains(QStringLiteral("%1x%2").arg(panel->width()).arg(panel->height())))
            panelWindow = id;
    ASSERT_FALSE(panelWindow.isEmpty());

    // In place and drawn once it is where it was, looking as it did, a tenth of a second before.
    QImage shot;
    ASSERT_TRUE(waitFor(
        [&] {
            QEventLoop pace;
            QTimer::singleShot(100, &pace, &QEventLoop::quit);
            pace.exec();
            const std::optional<QRect> frame = windowFrame(app.process.processId());
            const QImage now = frame ? QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(*frame) : QImage();
            const bool same = frame == panel && now == shot;
            panel = frame;
            shot = now;
            return same && frame;
        },
        "the panel in place and drawn", 15000));
    const QString folder = qEnvironmentVariable("GLOAMER_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        shot.save(folder + QStringLiteral("/panel-portal-dark.png"));
    EXPECT_LT(meanLightness(shot), 100) << "the panel opened light under GNOME's Dark Style";

    // Every position the panel's window was given since the chord is the one it shows at.
    const QList<int> tops = moves.topsOf(panelWindow.toULong());
    for (int top : tops)
        EXPECT_EQ(top, panel->y()) << "the panel slid in under Reduce Animation";

    EXPECT_TRUE(notDumpable({"mem", "environ", "root"}));
}

// At login the bus starts the portal on the first call, and it can take seconds to come up: here five,
// longer than the launch waits for it. The program goes non-dumpable without it, and once it comes
// follows it all the same: its panel dark under GNOME's Dark Style, the process non-dumpable after.
TEST_F(DesktopPortalAppTest, APortalSlowToComeUpIsFollowedOnceItComes)
{
    ASSERT_NO_FATAL_FAILURE(setGnome("[org/gnome/desktop/interface]\n"
                                     "color-scheme='prefer-dark'\n"));
    // The user's own service folder comes before the system's.
    const QString services = home->path() + QStringLiteral("/data/dbus-1/services");
    ASSERT_NO_FATAL_FAILURE(makeUsersFolder(home->path() + QStringLiteral("/data")));
    ASSERT_NO_FATAL_FAILURE(makeUsersFolder(home->path() + QStringLiteral("/data/dbus-1")));
    ASSERT_NO_FATAL_FAILURE(makeUsersFolder(services));
    QFile service(services + QStringLiteral("/org.freedesktop.portal.Desktop.service"));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    service.write("[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=/bin/sh -c \"sleep 5; exec "
        + kPortal.toUtf8() + "\"\n");
    service.close();
    ASSERT_NO_FATAL_FAILURE(startBus());
    ASSERT_TRUE(start(app, environment));
    ASSERT_TRUE(capturesACopy());
    // Non-dumpable but for the moment the portal is let look, which on a loaded machine may be now.
    EXPECT_TRUE(waitFor([&] { return bool(notDumpable({"mem", "environ", "root"})); }, "the program non-dumpable", 10000));
    const auto coreLimit = [&] {
        QFile limits(QStringLiteral("/proc/%1/limits").arg(app.process.processId()));
        limits.open(QIODevice::ReadOnly);
        for (const QByteArray& line : limits.readAll().split('\n'))
            if (line.startsWith("Max core file size"))
                return line.simplified();
        return QByteArray();
    };
    const QByteArray limitAtStart = coreLimit();
    ASSERT_TRUE(portalRunning());
    ASSERT_NO_FATAL_FAILURE(dismissOnboarding());

    xdotool({"key", "--clearmodifiers", "super+d"});
    std::optional<QRect> panel;
    ASSERT_TRUE(waitFor(
        [&] { return (panel = windowFrame(app.process.processId())).has_value(); }, "the panel showing", 15000));
    int lightness = 255;
    EXPECT_TRUE(waitFor(
        [&] {
            const std::optional<QRect> frame = windowFrame(app.process.processId());
            if (!frame)
                return false;
            lightness = meanLightness(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(*frame));
            return lightness < 100;
        },
        "the panel dark as the portal says", 15000))
        << "the panel's mean lightness is " << lightness;
    EXPECT_TRUE(notDumpable({"mem", "environ", "root"}));
    // The core size limit is the program's own again.
    EXPECT_EQ(coreLimit(), limitAtStart);
}

// Any program of the user can take the portal's name once no portal holds it: one that is not the
// system's portal, though installed by the system or run from the user's own copy, is never let look at
// the program, which stays non-dumpable from the moment it takes the name until well after the program
// asked the bus who took it.
TEST_F(DesktopPortalAppTest, AStandInThatTakesThePortalsNameLateIsNotLetLook)
{
    GLOAMER_NEEDS_PROGRAMS("dbus-test-tool", "dbus-monitor");
    const QString toolCopy = home->path() + QStringLiteral("/bin/dbus-test-tool");
    ASSERT_NO_FATAL_FAILURE(makeUsersFolder(home->path() + QStringLiteral("/bin")));
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("dbus-test-tool")), toolCopy));
    ASSERT_EQ(::chown(QFile::encodeName(toolCopy).constData(), uid, gid), 0);
    // No portal at the start: the bus's attempt to start one fails.
    const QString services = home->path() + QStringLiteral("/data/dbus-1/services");
    ASSERT_NO_FATAL_FAILURE(makeUsersFolder(home->path() + QStringLiteral("/data")));
    ASSERT_NO_FATAL_FAILURE(makeUsersFolder(home->path() + QStringLiteral("/data/dbus-1")));
    ASSERT_NO_FATAL_FAILURE(makeUsersFolder(services));
    QFile service(services + QStringLiteral("/org.freedesktop.portal.Desktop.service"));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    service.write("[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=/bin/false\n");
    service.close();
    ASSERT_NO_FATAL_FAILURE(startBus());
    ASSERT_TRUE(start(app, environment));
    ASSERT_TRUE(capturesACopy());
    ASSERT_TRUE(notDumpable({"mem", "environ", "root"}));

    // Whoever the stand-in is, the program asks the bus which process it is, or calls it.
    const auto run = [&](QProcess& process, const QString& program, const QStringList& arguments) {
        process.setProcessEnvironment(environment);
        const QStringList command = asUser(program, arguments);
        process.start(command.first(), command.mid(1));
        return process.waitForStarted(10000);
    };
    for (const QString& standIn : {QStringLiteral("/usr/bin/dbus-test-tool"), toolCopy}) {
        SCOPED_TRACE(standIn.toStdString());
        QProcess monitor;
        ASSERT_TRUE(run(monitor, QStringLiteral("dbus-monitor"),
            {"--session", "type='method_call',member='GetConnectionUnixProcessID'",
                "type='method_call',interface='org.freedesktop.portal.Settings'"}));
        QByteArray seen;
        ASSERT_TRUE(waitFor(
            [&] { return (seen += monitor.readAllStandardOutput()).contains("NameAcquired"); }, "the monitor on the bus",
            10000));
        QProcess holder;
        ASSERT_TRUE(run(holder, standIn, {"black-hole", "--session", "--name=org.freedesktop.portal.Desktop"}));
        bool dumpable = false;
        const auto watch = [&] {
            dumpable = dumpable || !notDumpable({"mem", "environ"});
            seen += monitor.readAllStandardOutput();
            return false;
        };
        EXPECT_TRUE(waitFor(
            [&] {
                watch();
                return seen.contains("member=GetConnectionUnixProcessID") || seen.contains("member=Read");
            },
            "the program looking at who took the portal's name", 15000));
        // The window a stand-in was let open lasted one and a half seconds.
        waitFor(watch, "", 2500);
        EXPECT_FALSE(dumpable) << "the program was dumpable while the stand-in held the portal's name";
        EXPECT_FALSE(seen.contains("member=Read")) << "the program called the stand-in";
        holder.kill();
        holder.waitForFinished(5000);
        monitor.kill();
        monitor.waitForFinished(5000);
    }
    EXPECT_TRUE(notDumpable({"mem", "environ", "root"}));
}

// With Qt's portal theme the backup's file picker is the portal's own: it opens for the non-dumpable
// program, in a window of the GTK backend.
TEST_F(DesktopPortalAppTest, TheBackupPickerOfThePortalThemeOpens)
{
    GLOAMER_NEEDS_PROGRAMS("trayer");
    if (!QFileInfo::exists(
            QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqxdgdesktopportal.so"))) {
        if (inContinuousIntegration())
            GTEST_FAIL() << "needs Qt's portal theme (qt6-xdgdesktopportal-platformtheme), which scripts/deps installs";
        GTEST_SKIP() << "needs Qt's portal theme (qt6-xdgdesktopportal-platformtheme, scripts/deps installs it)";
    }
    ASSERT_NO_FATAL_FAILURE(setGnome(""));
    ASSERT_NO_FATAL_FAILURE(startBus());
    ClientProcess tray;
    ASSERT_TRUE(tray.start(QStringLiteral("trayer"),
        {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24", "--SetDockType", "false"}));
    environment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("xdgdesktopportal"));
    ASSERT_TRUE(start(app, environment));
    ASSERT_TRUE(capturesACopy());
    EXPECT_TRUE(notDumpable({"mem", "environ", "root"}));
    ASSERT_NO_FATAL_FAILURE(dismissOnboarding());

    // The tray menu's "Settings...", then Advanced and its "Export...".
    const qint64 pid = app.process.processId();
    const auto frameOf = [&](const QString& id) {
        QHash<QString, int> v;
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", id}).split(u'\n'))
            if (const qsizetype eq = line.indexOf(u'='); eq > 0)
                v.insert(line.left(eq), line.mid(eq + 1).toInt());
        return QRect(v.value("X"), v.value("Y"), v.value("WIDTH"), v.value("HEIGHT"));
    };
    QString icon;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QString& id : visibleWindows(pid))
                if (const QRect f = frameOf(id); f.width() > 1 && f.width() <= 64 && f.height() <= 64)
                    icon = id;
            return !icon.isEmpty();
        },
        "the tray icon", 15000));
    // A click or key can be lost on a loaded display: each step is taken again until what it opens shows.
    const auto windowSized = [&](const std::function<bool(const QRect&)>& fits) {
        for (const QString& id : visibleWindows(pid))
            if (const QRect f = frameOf(id); fits(f))
                return std::optional(f);
        return std::optional<QRect>();
    };
    const auto isMenu = [](const QRect& f) { return f.height() > 40 && f.width() > 64 && f.size() != QSize(760, 600); };
    const auto isSettings = [](const QRect& f) { return f.size() == QSize(760, 600); };
    ASSERT_TRUE(waitFor(
        [&] {
            if (windowSized(isSettings))
                return true;
            if (!windowSized(isMenu)) {
                xdotool({"mousemove", "--window", icon, "5", "5"});
                xdotool({"click", "3"});
                waitFor([&] { return windowSized(isMenu).has_value(); }, "the tray menu", 3000);
            }
            xdotool({"key", "Down", "Down", "Return"});
            return bool(waitFor([&] { return windowSized(isSettings).has_value(); }, "the settings window", 3000));
        },
        "the settings window from the tray menu", 30000));
    // It slides up into place, centred on the screen; then the sidebar's last item, Advanced, shows the
    // Export button. Every click below is placed from this frame, so it is the one the slide ends at: on
    // a loaded machine the slide can hold still between two looks and then go on, and a click placed
    // from that frame lands below the button.
    const QRect place = centredOnScreen({760, 600});
    std::optional<QRect> settings;
    ASSERT_TRUE(waitFor([&] { return (settings = windowSized(isSettings)) == place; }, "the settings window in place",
        10000));
    const QRect column(settings->topLeft() + QPoint(210, 0), QSize(settings->width() - 210, settings->height()));
    const QImage general = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(column);
    ASSERT_TRUE(waitFor(
        [&] {
            xdotool({"mousemove", QString::number(settings->x() + 100), QString::number(settings->y() + 600 - 32)});
            xdotool({"click", "1"});
            return bool(waitFor(
                [&] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(column) != general; },
                "the Advanced pane", 3000));
        },
        "the Advanced pane", 15000));
    // The picker is a window of the portal's GTK backend, not of the program.
    const auto pickerShown = [&] {
        QProcess pgrep;
        pgrep.start(QStringLiteral("pgrep"), {"-f", kPortalGtk});
        pgrep.waitForFinished(5000);
        for (const QByteArray& backend : pgrep.readAllStandardOutput().split('\n'))
            if (!backend.isEmpty() && !visibleWindows(backend.toLongLong()).isEmpty())
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor(
        [&] {
            xdotool({"mousemove", QString::number(settings->x() + 683), QString::number(settings->y() + 111)});
            xdotool({"click", "1"});
            return bool(waitFor(pickerShown, "the portal's file picker", 8000));
        },
        "the portal's file picker", 20000));
}

} // namespace
} // namespace gloamer::test
