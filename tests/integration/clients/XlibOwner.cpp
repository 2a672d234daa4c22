// A clipboard owner written against Xlib alone, for the owners a toolkit never makes:
//   wrong-type <text>       offers UTF8_STRING and STRING; answers UTF8_STRING with an INTEGER property
//                           (format 32) and STRING with the text
//   incr <pieces> <gap-ms>  offers UTF8_STRING and sends it in pieces ("piece 01;piece 02;..."), each
//                           <gap-ms> after the reader took the one before, then the closing empty one
//   late <text> <delay-ms> [exit|destroy]
//                           offers UTF8_STRING and answers every request <delay-ms> after it came, as
//                           a program across a slow network link does, handling the display meanwhile;
//                           with `exit` or `destroy`, when the answer for the text is due it leaves
//                           instead: it quits, or destroys its window and stays until ended, and prints
//                           "left"
// Prints "owned" once it holds the clipboard, "served:<target>" for every request, "answered:<target>"
// once a late answer went out and "sent" after the last piece of a transfer; exits when another client
// takes the clipboard.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string atomName(Display* display, Atom atom)
{
    char* name = XGetAtomName(display, atom);
    std::string text = name ? name : "";
    if (name)
        XFree(name);
    return text;
}

// One value sent in pieces to one reader.
struct Transfer {
    Window requestor = None;
    Atom property = None;
    int next = 0; // the piece sent next; `pieces` is the closing empty one
    bool waiting = false; // for the reader to take the piece sent last
    Clock::time_point due;
};

// A request a late owner answers when it is due.
struct Due {
    XSelectionRequestEvent request;
    Clock::time_point at;
};

std::string piece(int index)
{
    char text[16];
    std::snprintf(text, sizeof text, "piece %02d;", index + 1);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "wrong-type" && mode != "incr" && mode != "late")
        return 2;
    const std::string text = mode != "incr" && argc > 2 ? argv[2] : "";
    const int pieces = mode == "incr" && argc > 2 ? std::atoi(argv[2]) : 0;
    const auto gap = std::chrono::milliseconds(mode != "wrong-type" && argc > 3 ? std::atoi(argv[3]) : 0);
    const std::string leave = mode == "late" && argc > 4 ? argv[4] : "";
    if (!leave.empty() && leave != "exit" && leave != "destroy")
        return 2;

    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    // A reader that gave up on a late answer has gone from the window it named: the answer's failure is
    // that reader's business, as it is for any toolkit's owner.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window)
        return 1;
    say("owned");

    Transfer transfer;
    std::deque<Due> late;
    for (;;) {
        while (!late.empty() && Clock::now() >= late.front().at) {
            XEvent event{};
            event.xselectionrequest = late.front().request;
            late.pop_front();
            XPutBackEvent(display, &event);
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionClear)
                return 0;
            if (event.type == PropertyNotify && transfer.waiting && event.xproperty.window == transfer.requestor
                && event.xproperty.atom == transfer.property && event.xproperty.state == PropertyDelete) {
                transfer.waiting = false;
                transfer.due = Clock::now() + gap;
            }
            if (event.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            if (mode == "late" && request.send_event == False) {
                say("served:" + atomName(display, request.target));
                XSelectionRequestEvent held = request;
                held.send_event = True; // marks it as due when it comes round again
                late.push_back({held, Clock::now() + gap});
                continue;
            }
            if (mode == "late" && !leave.empty() && request.target == utf8) {
                if (leave == "exit") {
                    XCloseDisplay(display);
                    say("left");
                    return 0;
                }
                XDestroyWindow(display, window);
                XSync(display, False);
                say("left");
                continue;
            }
            if (mode == "late")
                say("answered:" + atomName(display, request.target));
            else
                say("served:" + atomName(display, request.target));
            const Atom property = request.property != None ? request.property : request.target;
            XSelectionEvent answer{};
            answer.type = SelectionNotify;
            answer.display = display;
            answer.requestor = request.requestor;
            answer.selection = request.selection;
            answer.target = request.target;
            answer.time = request.time;
            answer.property = property;
            if (request.target == targets) {
                std::vector<Atom> offered{targets, utf8};
                if (mode == "wrong-type")
                    offered.push_back(XA_STRING);
                XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered.data()), int(offered.size()));
            } else if (request.target == utf8 && mode == "wrong-type") {
                const long numbers[8] = {1, 2, 3, 4, 5, 6, 7, 8};
                XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(numbers), 8);
            } else if (request.target == utf8 && mode == "late") {
                XChangeProperty(display, request.requestor, property, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
            } else if (request.target == XA_STRING && mode == "wrong-type") {
                XChangeProperty(display, request.requestor, property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
            } else if (request.target == utf8 && mode == "incr" && transfer.requestor == None) {
                XSelectInput(display, request.requestor, PropertyChangeMask);
                const long size = long(pieces) * long(piece(0).size());
                XChangeProperty(display, request.requestor, property, incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
                transfer = Transfer{request.requestor, property, 0, true, Clock::now()};
            } else {
                answer.property = None;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
            XFlush(display);
        }
        int timeout = -1;
        if (!late.empty())
            timeout = int(std::max<long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(late.front().at - Clock::now()).count()));
        if (transfer.requestor != None && !transfer.waiting) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(transfer.due - Clock::now());
            if (left.count() <= 0) {
                const std::string bytes = transfer.next < pieces ? piece(transfer.next) : std::string();
                XChangeProperty(display, transfer.requestor, transfer.property, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
                XFlush(display);
                if (transfer.next++ == pieces) {
                    say("sent");
                    transfer = Transfer{};
                } else {
                    transfer.waiting = true;
                }
                continue;
            }
            timeout = int(left.count());
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, timeout);
    }
}
