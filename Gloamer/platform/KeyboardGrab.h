#pragma once

class QWindow;

namespace gloamer {

// The whole keyboard, taken for one of the program's windows while a shortcut is recorded: every key
// then reaches that window, and no other client's grabbed chord (the window manager's included) fires.
// Main thread only.
class KeyboardGrab {
public:
    virtual ~KeyboardGrab() = default;
    // False when the keyboard cannot be taken: another client holds it, or there is no display.
    virtual bool grab(QWindow& window) = 0;
    // Gives the keyboard back; nothing when it is not held.
    virtual void release() = 0;
    virtual bool isGrabbed() const = 0;
};

} // namespace gloamer
