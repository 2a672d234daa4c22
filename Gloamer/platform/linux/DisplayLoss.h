#pragma once

#include <functional>

namespace gloamer {

// The X server going away under the program (the end of a session, a dropped remote session) breaks
// every connection to it at once: Qt's own, which the main thread serves, and those the clipboard
// readers keep on threads of their own. Left to themselves, Qt and Xlib each call exit() from
// whichever thread finds its connection broken, two threads at once, and the process crashes in the
// destructors they run together. This takes that decision from them. A thread other than the main one
// that finds its connection broken asks the main thread to end and waits there; the main thread runs
// `end` (which writes what is still pending) and ends the process, once, with status 0 and without
// tearing down objects other threads are still using.
//
// Made on the main thread right after the application object, before any other thread opens a
// connection; one per process. Until `setEnd`, and after the event loop has returned, ending writes
// nothing. A write to a connection the server has closed fails instead of raising SIGPIPE, from then
// until the process ends (teardown after the loop still talks to the server); programs it starts get
// SIGPIPE's default action.
class DisplayLoss {
public:
    DisplayLoss();
    ~DisplayLoss();
    DisplayLoss(const DisplayLoss&) = delete;
    DisplayLoss& operator=(const DisplayLoss&) = delete;

    // What runs on the main thread before the process ends; it must not need the X server. It serves
    // while the event loop runs: once the loop has returned (aboutToQuit, after the slots connected
    // before this call, so after the quit road's own save), a loss ends the process at once, since
    // what `end` reaches is then being destroyed. Call it after whatever saves on aboutToQuit.
    void setEnd(std::function<void()> end);
};

} // namespace gloamer
