#include "HeldKeys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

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
