// The live frontmost application on the test display, without a window manager (the tests play its
// part and set _NET_ACTIVE_WINDOW themselves): an application announced as active is reported gone when
// its process ends, and a window that takes a closed window's id is announced as a window of its own.

#include "CaptureHarness.h"

#include <QSignalSpy>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstring>
#include <utility>

namespace gloamer::test {
namespace {

// Plays the window manager's part: announces the active window on the root window, and takes the
// announcement away after the test. The property stays as it is when the window it names closes.
class ActiveWindowAnnouncing : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (QT_QPA_PLATFORM=xcb)";
        display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
        activeWindowAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        frontmost = std::make_unique<LiveFrontmostApplication>(scheduler);
    }

    void TearDown() override
    {
        if (display) {
            XDeleteProperty(display, DefaultRootWindow(display), activeWindowAtom);
            XFlush(display);
        }
    }

    void announceActive(NativeWindowId window)
    {
        const unsigned long value = window;
        XChangeProperty(display, DefaultRootWindow(display), activeWindowAtom, XA_WINDOW, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&value), 1);
        XFlush(display);
    }

    Display* display = nullptr;
    Atom activeWindowAtom = 0;
    LiveScheduler scheduler;
    std::unique_ptr<LiveFrontmostApplication> frontmost;
};

class FrontmostApplicationTermination : public ActiveWindowAnnouncing {
protected:
    void SetUp() override
    {
        ActiveWindowAnnouncing::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(client.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
        ASSERT_TRUE(client.waitForLine(QStringLiteral("ready"), 10000));
    }

    ClientProcess client;
};

TEST_F(FrontmostApplicationTermination, AnActiveApplicationIsReportedGoneWhenItsProcessEnds)
{
    const qint64 pid = client.process.processId();
    std::optional<RunningApplication> app;
    ASSERT_TRUE(waitFor(
        [&] { return (app = frontmost->frontmost()) && app->pid == pid; }, "the client as the frontmost application"));

    QSignalSpy activated(frontmost.get(), &FrontmostApplication::applicationActivated);
    QSignalSpy terminated(frontmost.get(), &FrontmostApplication::applicationTerminated);
    announceActive(app->window);
    ASSERT_TRUE(waitFor([&] { return !activated.isEmpty(); }, "the client announced as activated"));
    EXPECT_EQ(activated.first().at(0).value<RunningApplication>().pid, pid);
    EXPECT_TRUE(terminated.isEmpty());

    client.stop();
    ASSERT_TRUE(waitFor([&] { return !terminated.isEmpty(); }, "the client announced as terminated"));
    EXPECT_EQ(terminated.first().at(0).value<RunningApplication>().pid, pid);
    EXPECT_EQ(terminated.size(), 1);
}


// Waits until the X server has done what the connection asked.
void sync(xcb_connection_t* connection)
{
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// A window of its own on a connection of its own, as another client's: the test picks its id, so a
// window closed and one made after it can share one, as the X server hands a closed client's ids to
// the next client.
class OtherClientWindow {
public:
    OtherClientWindow(xcb_connection_t* connection, xcb_window_t id, quint32 pid) : m_connection(connection), m_id(id)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, id, screen->root, 0, 0, 200, 100, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const char wmClass[] = "form\0Form";
        xcb_change_property(
            connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(connection, id);
        sync(connection);
    }
    ~OtherClientWindow() { close(); }
    void close()
    {
        if (std::exchange(m_open, false)) {
            xcb_destroy_window(m_connection, m_id);
            sync(m_connection);
        }
    }
    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, strlen(name), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return atom;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_id;
    bool m_open = true;
};

class FrontmostWindowReuse : public ActiveWindowAnnouncing {
protected:
    void SetUp() override
    {
        ActiveWindowAnnouncing::SetUp();
        if (IsSkipped())
            return;
        connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        id = xcb_generate_id(connection);
    }

    void TearDown() override
    {
        ActiveWindowAnnouncing::TearDown();
        if (connection)
            xcb_disconnect(connection);
    }

    xcb_connection_t* connection = nullptr;
    xcb_window_t id = 0;
};

// The window the focus was in closes and the active-window property goes on naming it; the next
// window gets the same id and is announced under it. The closed window is no active window, the new
// one is an activation of its own, and its closing is seen too.
TEST_F(FrontmostWindowReuse, AWindowThatTakesAClosedWindowsIdIsAnActivationOfItsOwn)
{
    QSignalSpy activated(frontmost.get(), &FrontmostApplication::applicationActivated);
    QSignalSpy gone(frontmost.get(), &FrontmostApplication::activeWindowGone);
    for (const quint32 pid : {4101u, 4102u, 4102u}) {
        SCOPED_TRACE(pid);
        activated.clear();
        gone.clear();
        OtherClientWindow window(connection, id, pid);
        announceActive(id);
        ASSERT_TRUE(waitFor([&] { return !activated.isEmpty(); }, "the window announced as activated"));
        EXPECT_EQ(activated.first().at(0).value<RunningApplication>().pid, pid);
        EXPECT_EQ(frontmost->activeWindow(), NativeWindowId(id));
        // As a report of the focus watches the window it found.
        frontmost->watchWindowClosing(frontmost->activeWindow());

        window.close();
        ASSERT_TRUE(waitFor([&] { return !gone.isEmpty(); }, "the window's closing seen"));
        EXPECT_EQ(frontmost->activeWindow(), 0u);
        EXPECT_FALSE(frontmost->frontmost());
        // The report the closing brings watches whatever is active now: nothing.
        frontmost->watchWindowClosing(frontmost->activeWindow());
    }
}

} // namespace
} // namespace gloamer::test
