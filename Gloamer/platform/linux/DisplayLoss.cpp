#include "platform/linux/DisplayLoss.h"

#include <QCoreApplication>
#include <QLatin1StringView>
#include <QMetaObject>
#include <QString>

#include <X11/Xlib.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace gloamer {

namespace {

// A thread parked on a broken connection ends the process itself when the main thread has not begun
// to end by then: a main thread already past its event loop (a quit under way) would wait for that
// thread for good.
constexpr std::chrono::seconds kMainThreadGrace{10};

std::thread::id mainThread;
std::function<void()> endWork;
// Set once the event loop has returned: the quit road has saved by then, and what `endWork` reaches
// is being torn down, so a loss from then on ends the process at once.
std::atomic<bool> loopReturned{false};
bool watchingTheLoop = false;
std::atomic<bool> ending{false};
std::mutex endingLock;
std::condition_variable endingBegun;
XIOErrorHandler previousIOHandler = nullptr;
QtMessageHandler previousMessageHandler = nullptr;

[[noreturn]] void endProcess()
{
    std::fflush(nullptr);
    // No exit(): its destructors would run under the threads still holding what they destroy.
    std::_Exit(0);
}

// On the main thread, once; a second loss while the first is handled (the save meeting the broken
// connection) ends at once.
[[noreturn]] void endOnMainThread()
{
    bool first = false;
    {
        std::lock_guard lock(endingLock);
        first = !ending.exchange(true);
    }
    endingBegun.notify_all();
    if (first) {
        std::fputs("gloamer: the X server went away; ending\n", stderr);
        if (endWork && !loopReturned)
            endWork();
    }
    endProcess();
}

// On another thread: the main thread is asked to end (its own connection may not have told it yet),
// and this thread stays out of the way until the process is gone.
[[noreturn]] void parkThisThread()
{
    // Past the event loop the main thread takes no queued call and may be waiting for this thread.
    if (loopReturned) {
        if (!ending.exchange(true))
            std::fputs("gloamer: the X server went away; ending\n", stderr);
        endProcess();
    }
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { endOnMainThread(); }, Qt::QueuedConnection);
    std::unique_lock lock(endingLock);
    if (!endingBegun.wait_for(lock, kMainThreadGrace, [] { return ending.load(); })) {
        ending = true;
        lock.unlock();
        std::fputs("gloamer: the X server went away; ending\n", stderr);
        endProcess();
    }
    endingBegun.wait(lock, [] { return false; });
    std::abort(); // not reached
}

// Xlib's handler for a connection that broke; called on the thread of the failing call. Returning
// would let Xlib call exit() on that thread.
int onBrokenConnection(Display*)
{
    if (std::this_thread::get_id() == mainThread)
        endOnMainThread();
    parkThisThread();
}

// Qt finds its own connection broken on the main thread, says so, and calls exit(1) right after.
void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
    if (type == QtWarningMsg && std::this_thread::get_id() == mainThread
        && message.startsWith(QLatin1StringView("The X11 connection broke")))
        endOnMainThread();
}

// A request written to a connection the server has just closed raises SIGPIPE, whose default action
// kills the process before either handler above learns of the loss, so nothing pending is written.
// With a handler the write fails with EPIPE and the connection reads as broken. A handler rather than
// SIG_IGN: an ignored signal is inherited through exec (a pipeline in a started program would run on
// after its reader is gone); QProcess resets it on its way, a handled one is back at its default by
// any road. Also changed: a write to a closed standard error (a dead `| tee`) fails quietly now.
void onBrokenPipe(int) {}

void catchBrokenPipes()
{
    struct sigaction current = {};
    ::sigaction(SIGPIPE, nullptr, &current);
    // Whoever started the program asked for the signal to be ignored; that holds already. Any other
    // disposition is the default here: only those two survive the exec that started this program.
    if (current.sa_handler == SIG_IGN)
        return;
    struct sigaction action = {};
    action.sa_handler = onBrokenPipe;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace

DisplayLoss::DisplayLoss()
{
    mainThread = std::this_thread::get_id();
    catchBrokenPipes();
    previousIOHandler = XSetIOErrorHandler(onBrokenConnection);
    previousMessageHandler = qInstallMessageHandler(onMessage);
}

DisplayLoss::~DisplayLoss()
{
    qInstallMessageHandler(previousMessageHandler);
    XSetIOErrorHandler(previousIOHandler);
    endWork = nullptr;
}

void DisplayLoss::setEnd(std::function<void()> end)
{
    endWork = std::move(end);
    auto* app = QCoreApplication::instance();
    if (!app || watchingTheLoop)
        return;
    watchingTheLoop = true;
    // aboutToQuit comes once the event loop has returned, to the slots connected before this one
    // first: the quit road's own save among them.
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        loopReturned = true;
        endWork = nullptr;
    });
}

} // namespace gloamer
