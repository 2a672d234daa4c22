// Reads the clipboard the moment Ctrl+V goes down anywhere on the display, as a screen reader does to
// say what is being pasted (Orca reads it when it sees the keys). Xlib and XInput 2 alone, so it is a
// client of its own, apart from the application the keys go to.
// With --window it is that application too, as the viewers of virtual machines and remote desktops
// are: its window, made over a second connection to the display, holds the keyboard focus, and the
// clipboard is read over the first, by the same process.
// With --on-change it also reads the clipboard each time it changes hands, as clipboard managers and
// sync tools do; with --late=MS that long after the change, as one that polls or is busy does, and
// never at the paste keys.
// --primary reads the primary selection instead (managers that keep the user's highlighted text).
// Prints "ready" once it listens (and its window has the focus) and "read:<text>" (UTF8_STRING) for
// every clipboard it read, or "read-failed" when the owner gave nothing.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Asks the clipboard's owner for its text and waits for the answer, events of other kinds dropped
// meanwhile (a Ctrl+V pressed during a read is not read again).
const char* selectionName = "CLIPBOARD";

void readClipboard(Display* display, Window window)
{
    const Atom clipboard = XInternAtom(display, selectionName, False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "PASTE_LISTENER", False);
    XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionNotify || event.xselection.requestor != window)
            continue;
        if (event.xselection.property == None) {
            say("read-failed");
            return;
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(
            display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after, &data);
        say("read:" + std::string(data ? reinterpret_cast<const char*>(data) : "", count));
        if (data)
            XFree(data);
        return;
    }
}

// A window of the application's own over `display`, mapped and given the keyboard focus (there may be
// no window manager to give it). False when the focus never came.
bool showFocusedWindow(Display* display)
{
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateSimpleWindow(display, root, 0, 0, 320, 80, 0, 0, 0xffffff);
    XSelectInput(display, window, StructureNotifyMask);
    XStoreName(display, window, "Paste listener");
    XClassHint hint{const_cast<char*>("paste_listener"), const_cast<char*>("PasteListener")};
    XSetClassHint(display, window, &hint);
    const long pid = long(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapRaised(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.window == window)
            break;
    }
    for (int attempt = 0; attempt < 250; ++attempt) {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (focus == window)
            return true;
        usleep(20000);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    bool onChange = false;
    bool withWindow = false;
    int lateMs = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--on-change") == 0)
            onChange = true;
        else if (std::strcmp(argv[i], "--window") == 0)
            withWindow = true;
        else if (std::strncmp(argv[i], "--late=", 7) == 0)
            lateMs = std::atoi(argv[i] + 7);
        else if (std::strcmp(argv[i], "--primary") == 0)
            selectionName = "PRIMARY";
    }
    if (withWindow) {
        // Left open for the program's life: the window goes with it.
        Display* windows = XOpenDisplay(nullptr);
        if (!windows || !showFocusedWindow(windows))
            return 1;
    }
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
        return 1;
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(display, root, &mask, 1);
    int fixesEvent = 0, fixesError = 0;
    if (onChange) {
        if (!XFixesQueryExtension(display, &fixesEvent, &fixesError))
            return 1;
        XFixesSelectSelectionInput(
            display, root, XInternAtom(display, selectionName, False), XFixesSetSelectionOwnerNotifyMask);
    }
    XSync(display, False);
    const KeyCode controlLeft = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode controlRight = XKeysymToKeycode(display, XK_Control_R);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    std::set<int> down;
    say("ready");
    for (;;) {
        XEvent next;
        XNextEvent(display, &next);
        if (onChange && next.type == fixesEvent + XFixesSelectionNotify) {
            if (reinterpret_cast<const XFixesSelectionNotifyEvent*>(&next)->owner != None) {
                if (lateMs > 0)
                    usleep(useconds_t(lateMs) * 1000);
                readClipboard(display, window);
            }
            continue;
        }
        XGenericEventCookie* cookie = &next.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display, cookie))
            continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        const int key = raw->detail;
        const bool press = cookie->evtype == XI_RawKeyPress;
        XFreeEventData(display, cookie);
        if (!press) {
            down.erase(key);
            continue;
        }
        down.insert(key);
        if (lateMs == 0 && key == v && (down.count(controlLeft) || down.count(controlRight)))
            readClipboard(display, window);
    }
}
