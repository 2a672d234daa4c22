#include "HeldKeys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>

void releaseHeldKeys()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    char down[32] = {};
    XQueryKeymap(display, down);
    for (int code = 8; code < 256; ++code)
        if (down[code / 8] & (1 << (code % 8)))
            XTestFakeKeyEvent(display, unsigned(code), False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

void setKeyAutoRepeat(bool on)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    if (on)
        XAutoRepeatOn(display);
    else
        XAutoRepeatOff(display);
    XSync(display, False);
    XCloseDisplay(display);
}

std::thread holdChord(std::vector<unsigned long> keysyms, int holdMs, int gapMs)
{
    return std::thread([keysyms = std::move(keysyms), holdMs, gapMs] {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return;
        const auto send = [display](unsigned long keysym, bool down) {
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down ? True : False, CurrentTime);
            XSync(display, False);
        };
        const auto wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
        for (std::size_t i = 0; i < keysyms.size(); ++i) {
            if (i > 0)
                wait(gapMs);
            send(keysyms[i], true);
        }
        wait(holdMs);
        for (std::size_t i = keysyms.size(); i-- > 0;) {
            send(keysyms[i], false);
            if (i > 0)
                wait(50);
        }
        XCloseDisplay(display);
    });
}
