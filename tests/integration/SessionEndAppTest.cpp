// The real program at the end of a session: what it tells the session manager, and how it ends when
// the X server goes away under it.
#include "BreakableDisplay.h"
#include "CaptureHarness.h"
#include "ScratchDisplay.h"
#include "platform/linux/XdgAutostartLoginItem.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonParseError>
#include <QRegularExpression>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace gloamer::test {
namespace {

class SessionEndAppTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped())
            return;
        GLOAMER_NEEDS_PROGRAMS("Xvfb", "xclip");
    }

    void TearDown() override
    {
        ProgramFixture::TearDown();
        if (!sessionDisplay.isNull())
            qputenv("DISPLAY", sessionDisplay);
        sessionManager.process.closeWriteChannel();
        sessionManager.process.waitForFinished(2000);
        sessionManager.stop();
        qunsetenv("SESSION_MANAGER");
    }

    // The history file as it is on disk: whole JSON, or the parser's complaint.
    testing::AssertionResult historyIsWhole() const
    {
        QFile file(dataDir() + QStringLiteral("/history.json"));
        if (!file.open(QIODevice::ReadOnly))
            return testing::AssertionFailure() << "no history.json";
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            return testing::AssertionFailure() << "history.json is not whole: " << error.errorString().toStdString();
        return testing::AssertionSuccess();
    }

    QByteArray sessionDisplay;
    ClientProcess sessionManager;
};

// A desktop that restores the last session would start the program again at the next login, beside
// (or without) the start "Open at login" makes: the program asks its session manager never to.
TEST_F(SessionEndAppTest, TheSessionManagerIsAskedNeverToRestartIt)
{
    ASSERT_TRUE(sessionManager.start(HarnessPaths::sessionManager(), {}));
    ASSERT_TRUE(sessionManager.waitForLine(QStringLiteral("address "), 5000, true));
    const QString address = sessionManager.lines.filter(QRegularExpression(QStringLiteral("^address "))).first();
    qputenv("SESSION_MANAGER", address.mid(8).toUtf8());
    ASSERT_NO_FATAL_FAILURE(launch(home.path() + QStringLiteral("/run")));
    ASSERT_TRUE(sessionManager.waitForLine(QStringLiteral("registered"), 10000)) << "the program joining the session";

    sessionManager.process.write("save\n");
    ASSERT_TRUE(sessionManager.waitForLine(QStringLiteral("saved 1"), 10000));
    const QStringList hints = sessionManager.lines.filter(QRegularExpression(QStringLiteral("^restart hint ")));
    EXPECT_EQ(hints.join(u',').toStdString(), "restart hint 3") << "3 is never; 0, restart if it was running";

    // The session ends all the same: the program still goes when told.
    sessionManager.process.write("die\n");
    ASSERT_TRUE(waitFor([&] { return app.process.state() == QProcess::NotRunning; }, "the program ended", 15000));
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process.exitCode(), 0);
}

// The X server ends under the running program, as at a logout or when a remote session drops: every
// connection breaks at once, the main thread's and the clipboard readers'. The program ends once,
// cleanly (status 0, no sanitizer report), with the history whole and every copy it took in it.
TEST_F(SessionEndAppTest, TheXServerEndingUnderItEndsItCleanly)
{
    sessionDisplay = qgetenv("DISPLAY");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ScratchDisplay display;
        ASSERT_TRUE(display.start());
        // The program and xclip go to the display that ends; the test's own connection stays.
        qputenv("DISPLAY", display.name.toLocal8Bit());
        ASSERT_NO_FATAL_FAILURE(launch(home.path() + QStringLiteral("/run")));

        QStringList copies;
        for (int i = 0; i < 3; ++i) {
            copies << QStringLiteral("copy %1 of round %2 %3").arg(i).arg(round).arg(QUuid::createUuid().toString());
            ASSERT_NO_FATAL_FAILURE(copyText(copies.last()));
            ASSERT_TRUE(waitFor([&] { return record(copies.last()).has_value(); }, "the copy on disk", 10000));
        }
        // One more, still being read and saved when the server goes.
        ASSERT_NO_FATAL_FAILURE(copyText(QStringLiteral("last copy of round %1").arg(round)));
        ASSERT_TRUE(display.end());

        ASSERT_TRUE(waitFor([&] { return app.process.state() == QProcess::NotRunning; }, "the program ended", 20000));
        const QString errors = QString::fromUtf8(app.process.readAllStandardError());
        EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(app.process.exitCode(), 0) << errors.toStdString();
        for (const char* report : {"Sanitizer", "runtime error", "double-free", "double free"})
            EXPECT_FALSE(errors.contains(QLatin1StringView(report), Qt::CaseInsensitive)) << errors.toStdString();
        ASSERT_TRUE(historyIsWhole());
        for (const QString& copy : std::as_const(copies))
            EXPECT_TRUE(record(copy).has_value()) << "lost: " << copy.toStdString();
        qputenv("DISPLAY", sessionDisplay);
    }
}

// The server can close the program's connections while the program is writing a request, before any
// read has told it so: it ends as cleanly, with the copies it took on disk.
TEST_F(SessionEndAppTest, AConnectionClosedUnderARequestEndsItCleanly)
{
    sessionDisplay = qgetenv("DISPLAY");
    BreakableDisplay display;
    ASSERT_TRUE(display.start(QString::fromLocal8Bit(sessionDisplay)));
    qputenv("DISPLAY", display.name.toLocal8Bit());
    ASSERT_NO_FATAL_FAILURE(launch(home.path() + QStringLiteral("/run")));
    // A window painted through the forwarding display (Qt passes its shared memory along the
    // connection), and the program still serving copies after it.
    xdotool({"key", "super+d"});
    ASSERT_TRUE(waitFor([&] { return windowFrame(app.process.processId()).has_value(); }, "a window of the program"));
    const QString kept = QStringLiteral("kept ") + QUuid::createUuid().toString();
    ASSERT_NO_FATAL_FAILURE(copyText(kept));
    ASSERT_TRUE(waitFor([&] { return record(kept).has_value(); }, "the copy on disk", 10000));

    // The test's copy goes straight to the server; its notice still reaches the program, whose request
    // for the text meets the closed connection.
    qputenv("DISPLAY", sessionDisplay);
    display.breakWrites();
    ASSERT_NO_FATAL_FAILURE(copyText(QStringLiteral("a copy the program asks for too late")));

    ASSERT_TRUE(waitFor([&] { return app.process.state() == QProcess::NotRunning; }, "the program ended", 20000));
    const QString errors = QString::fromUtf8(app.process.readAllStandardError());
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit)
        << "killed by signal " << app.process.exitCode() << "\n" << errors.toStdString();
    EXPECT_EQ(app.process.exitCode(), 0) << errors.toStdString();
    for (const char* report : {"Sanitizer", "runtime error"})
        EXPECT_FALSE(errors.contains(QLatin1StringView(report), Qt::CaseInsensitive)) << errors.toStdString();
    ASSERT_TRUE(historyIsWhole());
    EXPECT_TRUE(record(kept).has_value());
}

// An Xfce desktop session on a display of its own for the test's user: xfce4-session on a session bus
// of its own, which starts the programs of the saved session and the autostart entries at login, and
// saves the session (every client it may restart) at logout, as its default settings do.
class XfceSession {
public:
    ~XfceSession()
    {
        if (m_session.state() != QProcess::NotRunning) {
            m_session.terminate();
            if (!m_session.waitForFinished(5000))
                m_session.kill();
            m_session.waitForFinished(3000);
        }
    }

    testing::AssertionResult login(const QProcessEnvironment& user, const QString& readyMarker)
    {
        m_user = user;
        m_session.setProcessEnvironment(user);
        m_session.setProcessChannelMode(QProcess::SeparateChannels);
        m_session.setStandardErrorFile(QProcess::nullDevice());
        m_session.start(QStringLiteral("dbus-run-session"),
            {"--", "sh", "-c", "printf 'bus %s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; exec xfce4-session"});
        if (!m_session.waitForStarted(5000))
            return testing::AssertionFailure() << "xfce4-session did not start";
        const auto named = waitFor([&] { return m_session.canReadLine(); }, "the session's bus", 15000);
        if (!named)
            return named;
        m_bus = QString::fromUtf8(m_session.readLine()).trimmed().mid(4);
        // The autostart entries have been started once the marker entry has run.
        return waitFor([&] { return QFileInfo::exists(readyMarker); }, "the session's autostart entries", 60000);
    }

    // Logs out as the session's menu does, saving the session, and waits for the session to end.
    testing::AssertionResult logout()
    {
        QProcess logout;
        QProcessEnvironment environment = m_user;
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus);
        logout.setProcessEnvironment(environment);
        logout.start(QStringLiteral("xfce4-session-logout"), {"--logout"});
        if (!logout.waitForFinished(20000) || logout.exitCode() != 0)
            return testing::AssertionFailure() << "xfce4-session-logout failed";
        if (!m_session.waitForFinished(60000))
            return testing::AssertionFailure() << "the session did not end";
        return testing::AssertionSuccess();
    }

private:
    QProcess m_session;
    QProcessEnvironment m_user;
    QString m_bus;
};

// The processes of `program` that run for the user whose home is `home`.
QList<qint64> programsOf(const QString& program, const QString& home)
{
    const QString binary = QFileInfo(program).canonicalFilePath();
    const QByteArray homeLine = "HOME=" + home.toLocal8Bit();
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != binary)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(homeLine))
            found << pid;
    }
    return found;
}

int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// The windows the program shows on `display`: its visible windows, less those a tray embedded into a
// window of another program (the tray icon in Xfce's panel is a part of the panel's window).
QStringList shownWindows(const ScratchDisplay& display, qint64 pid)
{
    Display* x = XOpenDisplay(display.name.toLocal8Bit().constData());
    if (!x)
        return {};
    // A window may go between the search and the questions about it.
    const auto previous = XSetErrorHandler(ignoreXErrors);
    const Atom wmPid = XInternAtom(x, "_NET_WM_PID", False);
    const auto pidOf = [&](Window w) -> std::optional<long> {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<long> found;
        if (XGetWindowProperty(x, w, wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
                == Success
            && data && format == 32 && count == 1)
            found = *reinterpret_cast<long*>(data);
        if (data)
            XFree(data);
        return found;
    };
    QStringList shown;
    for (const QString& id : display.visibleWindows(pid)) {
        bool embedded = false;
        for (Window w = Window(id.toULong());;) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(x, w, &root, &parent, &children, &count))
                break;
            if (children)
                XFree(children);
            if (parent == 0 || parent == root)
                break;
            w = parent;
            const auto owner = pidOf(w);
            if ((embedded = owner && *owner != pid))
                break;
        }
        if (!embedded)
            shown << id;
    }
    XSync(x, False);
    XSetErrorHandler(previous);
    XCloseDisplay(x);
    return shown;
}

// A user of Xfce turns "Open at login" on, then logs out and in twice: each login starts the program
// once (the autostart entry), with no window of its own (no panel, no message). With the switch off,
// the next login starts none. The session restores what it saved at logout: the program must not be
// among what it restores.
TEST_F(SessionEndAppTest, XfceStartsItOnlyWhenOpenAtLoginIsOn)
{
    GLOAMER_NEEDS_PROGRAMS("xfce4-session", "xfce4-session-logout", "dbus-run-session", "xdotool");
    // Installed, as Open at login refuses a program that runs from its build folder.
    const QString prefix = home.path() + QStringLiteral("/prefix");
    QProcess install;
    install.start(QStringLiteral("cmake"),
        {"--install", QFileInfo(qEnvironmentVariable("GLOAMER_BINARY")).absolutePath() + QStringLiteral("/.."),
            "--prefix", prefix});
    ASSERT_TRUE(install.waitForFinished(120000) && install.exitCode() == 0)
        << install.readAllStandardError().toStdString();
    const QString program = prefix + QStringLiteral("/bin/gloamer");
    const QString config = home.path() + QStringLiteral("/config");
    XdgAutostartLoginItem loginItem({.configHome = config, .configDirs = {}, .program = program});
    ASSERT_TRUE(loginItem.registerItem().has_value());
    // A second entry marks that the session has started its autostart entries.
    const QString marker = home.path() + QStringLiteral("/autostarted");
    {
        QFile entry(config + QStringLiteral("/autostart/zz-marker.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(
            QStringLiteral("[Desktop Entry]\nType=Application\nName=Marker\nExec=touch %1\n").arg(marker).toUtf8());
    }
    QProcessEnvironment user = QProcessEnvironment::systemEnvironment();
    user.remove(QStringLiteral("SESSION_MANAGER"));
    user.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    user.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    user.insert(QStringLiteral("HOME"), home.path());
    user.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    user.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    user.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    user.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    QFile::setPermissions(
        home.path() + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ScratchDisplay display;
    ASSERT_TRUE(display.start());
    user.insert(QStringLiteral("DISPLAY"), display.name);

    for (int login = 0; login < 4; ++login) {
        SCOPED_TRACE(login);
        const bool switchedOn = login < 3;
        QFile::remove(marker);
        XfceSession session;
        ASSERT_TRUE(session.login(user, marker));
        if (switchedOn) {
            ASSERT_TRUE(
                waitFor([&] { return !programsOf(program, home.path()).isEmpty(); }, "the program started", 30000));
            // A second start, restored by the session, would have come by now: it hands over to the first
            // or says why it cannot run, and ends.
            const QList<qint64> started = programsOf(program, home.path());
            EXPECT_FALSE(waitFor([&] { return programsOf(program, home.path()) != started; }, "a second start", 5000));
            EXPECT_EQ(programsOf(program, home.path()).size(), 1) << "started more than once at login";
            for (const qint64 pid : programsOf(program, home.path())) {
                // The first launch welcomes the user (the session's accessibility is off), who answers
                // Not now; after that, a login shows nothing.
                if (login == 0) {
                    // Counted by its own window: with Xfce's panel the tray icon is a visible window of
                    // the program too, inside the panel's.
                    QString welcome;
                    ASSERT_TRUE(waitFor(
                        [&] {
                            for (const QString& window : shownWindows(display, pid))
                                if (display.xdotool({"getwindowname", window}) == QLatin1String("Welcome to Gloamer"))
                                    welcome = window;
                            return !welcome.isEmpty();
                        },
                        "the welcome window", 20000))
                        << "shown: " << shownWindows(display, pid).join(u' ').toStdString();
                    // The session's other autostarted programs start beside it and may take the keyboard
                    // after the welcome was activated (an applet's notification, a first-run dialog):
                    // Escape goes only to a welcome that holds it, as a user would first click it.
                    ASSERT_TRUE(waitFor(
                        [&] {
                            if (display.xdotool({"getwindowfocus"}) == welcome)
                                return true;
                            display.xdotool({"windowactivate", "--sync", welcome});
                            return false;
                        },
                        "the welcome holding the keyboard", 30000));
                    display.xdotool({"key", "Escape"});
                    ASSERT_TRUE(waitFor([&] { return shownWindows(display, pid).isEmpty(); }, "the welcome closing",
                        30000));
                    continue;
                }
                for (const QString& window : shownWindows(display, pid))
                    ADD_FAILURE() << "a window shown at login: \""
                                  << display.xdotool({"getwindowname", window}).toStdString() << "\" "
                                  << display.xdotool({"getwindowgeometry", window}).toStdString();
            }
        } else {
            EXPECT_FALSE(waitFor([&] { return !programsOf(program, home.path()).isEmpty(); }, "a start", 10000))
                << "started at login with Open at login off";
        }
        if (login == 2)
            ASSERT_TRUE(loginItem.unregisterItem().has_value());
        ASSERT_TRUE(session.logout());
        ASSERT_TRUE(
            waitFor([&] { return programsOf(program, home.path()).isEmpty(); }, "the program ended at logout", 20000));
    }
}

} // namespace
} // namespace gloamer::test
