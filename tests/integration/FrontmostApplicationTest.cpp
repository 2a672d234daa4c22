// The live frontmost application on the test display: an application announced as active is
// reported gone when its process ends, without a window manager (the test plays its part and sets
// _NET_ACTIVE_WINDOW itself).

#include "CaptureHarness.h"

#include <QSignalSpy>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace gloamer::test {
namespace {

class FrontmostApplicationTermination : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (QT_QPA_PLATFORM=xcb)";
        display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
        activeWindowAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        frontmost = std::make_unique<LiveFrontmostApplication>(scheduler);
        ASSERT_TRUE(client.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
        ASSERT_TRUE(client.waitForLine(QStringLiteral("ready"), 10000));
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

} // namespace
} // namespace gloamer::test
