// The real gloamer program on the test display: tray icon, no taskbar window, the panel hot key,
// a second launch as a reopen request, and the chords with Num Lock on.
#include "app/ClipboardModule.h"
#include "platform/DisplayName.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include "support/NeededPrograms.h"
#include "support/TestSupport.h"

#include <X11/keysym.h>
#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

using gloamer::test::waitFor;

// Reads the display as any other X client would.
class XView {
public:
    XView() : m_display(XOpenDisplay(nullptr)) { }
    ~XView()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }

    std::optional<long> pid(Window w) const
    {
        const auto values = cardinals(w, "_NET_WM_PID", XA_CARDINAL, 1);
        return values.size() == 1 ? std::optional<long>(values.front()) : std::nullopt;
    }

    std::vector<Atom> states(Window w) const
    {
        const auto values = cardinals(w, "_NET_WM_STATE", XA_ATOM, 64);
        return std::vector<Atom>(values.begin(), values.end());
    }

    bool isViewable(Window w) const
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(m_display, w, &attributes) && attributes.map_state == IsViewable;
    }

    // The process's windows: those shown at the top level, and those embedded into another window.
    struct Windows {
        std::vector<Window> topLevel;
        std::vector<Window> embedded;
    };
    Windows windowsOf(qint64 processId) const
    {
        Windows found;
        walk(DefaultRootWindow(m_display), 0, processId, found);
        return found;
    }

    Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

    bool numLockIsOn() const
    {
        XkbStateRec state;
        if (XkbGetState(m_display, XkbUseCoreKbd, &state) != Success)
            return false;
        const unsigned int mask = XkbKeysymToModifiers(m_display, XK_Num_Lock);
        return mask != 0 && (state.locked_mods & mask) != 0;
    }

private:
    // A 32-bit window property of `type` (at most `count` items); empty when absent or of another form.
    // Xlib hands 32-bit items over as longs.
    std::vector<long> cardinals(Window w, const char* name, Atom type, long count) const
    {
        Atom actualType;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        std::vector<long> result;
        if (XGetWindowProperty(
                m_display, w, atom(name), 0, count, False, type, &actualType, &format, &items, &after, &data)
                == Success
            && data && format == 32) {
            auto* values = reinterpret_cast<long*>(data);
            result.assign(values, values + items);
        }
        if (data)
            XFree(data);
        return result;
    }

    void walk(Window w, int depth, qint64 processId, Windows& found) const
    {
        Window root, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, w, &root, &parent, &children, &count))
            return;
        for (unsigned int i = 0; i < count; ++i) {
            const Window child = children[i];
            if (pid(child) == processId && isViewable(child))
                (depth == 0 ? found.topLevel : found.embedded).push_back(child);
            walk(child, depth + 1, processId, found);
        }
        if (children)
            XFree(children);
    }

    Display* m_display;
};

class AppIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X11 display";
        binary = qEnvironmentVariable("GLOAMER_BINARY");
        if (binary.isEmpty())
            GTEST_SKIP() << "GLOAMER_BINARY names no program";
        GLOAMER_NEEDS_PROGRAMS("trayer", "xdotool");
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(x.isOpen());

        // The program's data, settings and single-instance socket stay inside the test's folders.
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.path() + "/data");
        environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
        environment.insert("XDG_RUNTIME_DIR", home.path() + "/run");
        QDir().mkpath(home.path() + "/run");
        QFile::setPermissions(
            home.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        tray.start("trayer",
            {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24", "--SetDockType",
                "false"});
        ASSERT_TRUE(tray.waitForStarted(5000));
        ASSERT_TRUE(waitFor([&] { return trayHostReady(); }, "the tray host", 10000));
    }

    void TearDown() override
    {
        for (QProcess* p : {&app, &tray}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(3000);
        }
    }

    bool trayHostReady() const
    {
        Display* d = XOpenDisplay(nullptr);
        const bool owned = XGetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False)) != None;
        XCloseDisplay(d);
        return owned;
    }

    void launch()
    {
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(binary, {});
        ASSERT_TRUE(app.waitForStarted(5000));
        ASSERT_TRUE(
            waitFor([&] { return !x.windowsOf(app.processId()).embedded.empty(); }, "the tray icon embedded", 10000));
        embedded.start();
    }

    std::vector<Window> shownWindows() const { return x.windowsOf(app.processId()).topLevel; }

    static void key(const QString& chord) { QProcess::execute("xdotool", {"key", "--clearmodifiers", chord}); }

    QString binary;
    QTemporaryDir home;
    QProcessEnvironment environment;
    XView x;
    QProcess tray;
    QProcess app;
    // Since the tray icon was embedded: the program shows it as it finishes launching.
    QElapsedTimer embedded;
};

TEST_F(AppIntegrationTest, StartsInTheTrayWithoutAnyTaskbarWindowAndTheHotKeyTogglesThePanel)
{
    launch();
    EXPECT_TRUE(shownWindows().empty());

    key("super+d");
    ASSERT_TRUE(waitFor([&] { return shownWindows().size() == 1; }, "the panel shown"));
    const Window panel = shownWindows().front();
    const auto states = x.states(panel);
    EXPECT_NE(std::find(states.begin(), states.end(), x.atom("_NET_WM_STATE_SKIP_TASKBAR")), states.end());

    key("super+d");
    EXPECT_TRUE(waitFor([&] { return shownWindows().empty(); }, "the panel hidden"));
    EXPECT_EQ(app.state(), QProcess::Running);
}

TEST_F(AppIntegrationTest, ASecondLaunchAsksTheRunningOneToReopenAndExits)
{
    launch();
    // A reopen within the guard after launch is ignored. The program counts from the end of its launch,
    // which the embedding follows closely; the margin covers what launch work remains after the icon.
    const qint64 guardMs = qint64(gloamer::ClipboardModule::reopenGuard * 1000) + 500;
    ASSERT_TRUE(waitFor([&] { return embedded.elapsed() > guardMs; }, "the reopen guard to pass", guardMs + 1000));

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(binary, {});
    ASSERT_TRUE(second.waitForFinished(10000)) << "the second launch kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(app.state(), QProcess::Running);
    EXPECT_TRUE(waitFor([&] { return shownWindows().size() == 1; }, "the panel shown by the reopen"));
}

// Session managers, terminals, launchers and display managers spell one display differently (":0.0"
// where another writes ":0"); a second launch on it still finds the running one, in either order.
TEST_F(AppIntegrationTest, ASecondLaunchFindsTheRunningOneHoweverTheDisplayIsSpelled)
{
    const QString display = gloamer::DisplayName::canonical(qEnvironmentVariable("DISPLAY"));
    const std::pair<QString, QString> spellings[]
        = {{display, display + QStringLiteral(".0")}, {display + QStringLiteral(".0"), display}};
    for (const auto& [running, later] : spellings) {
        SCOPED_TRACE(qPrintable(running + QStringLiteral(" then ") + later));
        environment.insert("DISPLAY", running);
        launch();
        const qint64 guardMs = qint64(gloamer::ClipboardModule::reopenGuard * 1000) + 500;
        ASSERT_TRUE(waitFor([&] { return embedded.elapsed() > guardMs; }, "the reopen guard to pass", guardMs + 1000));

        QProcessEnvironment laterEnvironment = environment;
        laterEnvironment.insert("DISPLAY", later);
        QProcess second;
        second.setProcessEnvironment(laterEnvironment);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(binary, {});
        EXPECT_TRUE(second.waitForFinished(10000)) << "the second launch kept running";
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(app.state(), QProcess::Running);
        EXPECT_TRUE(waitFor([&] { return shownWindows().size() == 1; }, "the panel shown by the reopen"));

        app.terminate();
        ASSERT_TRUE(app.waitForFinished(10000));
    }
}

TEST_F(AppIntegrationTest, TheChordsStillWorkWithNumLockOn)
{
    launch();
    if (!x.numLockIsOn())
        key("Num_Lock");
    ASSERT_TRUE(waitFor([&] { return x.numLockIsOn(); }, "Num Lock on"));
    key("super+d");
    const auto shown = waitFor([&] { return shownWindows().size() == 1; }, "the panel shown");
    key("super+d");
    const auto hidden = waitFor([&] { return shownWindows().empty(); }, "the panel hidden");
    key("Num_Lock"); // leave the display as it was
    EXPECT_TRUE(shown) << "super+d with Num Lock on did not show the panel";
    EXPECT_TRUE(hidden);
}

} // namespace
