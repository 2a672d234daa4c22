#include "HeldKeys.h"

// Before Xlib, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <string>

namespace {

// Lets go of every key the server holds down and names them ("Escape (9)"); empty when none was.
std::string letGoOfHeldKeys()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    char down[32] = {};
    XQueryKeymap(display, down);
    std::string names;
    for (int code = 8; code < 256; ++code) {
        if (!(down[code / 8] & (1 << (code % 8))))
            continue;
        XTestFakeKeyEvent(display, unsigned(code), False, CurrentTime);
        const char* name = XKeysymToString(XkbKeycodeToKeysym(display, KeyCode(code), 0, 0));
        names += (names.empty() ? "" : ", ") + std::string(name ? name : "?") + " (" + std::to_string(code) + ")";
    }
    XSync(display, False);
    XCloseDisplay(display);
    return names;
}

// The display is shared by every test of the run, one after another, and a key left down there stays
// down: the paste road and Fill All then wait for the user to let go of it, and a later test fails far
// from the cause. A test that ends with a key held fails itself, naming the key, and lets go of it.
class HeldKeysCheck : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override
    {
        const std::string held = letGoOfHeldKeys();
        if (!held.empty())
            ADD_FAILURE() << "the test ended with keys held down on the display: " << held;
    }
};

const bool heldKeysChecked = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new HeldKeysCheck);
    return true;
}();

} // namespace

void releaseHeldKeys()
{
    letGoOfHeldKeys();
}

bool waitForKeysUp(int quietMs, int limitMs)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return true;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto quietSince = start;
    bool quiet = false;
    while (Clock::now() - start < std::chrono::milliseconds(limitMs)) {
        char down[32] = {};
        XQueryKeymap(display, down);
        bool any = false;
        for (int code = 8; code < 256 && !any; ++code)
            any = down[code / 8] & (1 << (code % 8));
        const auto now = Clock::now();
        if (any)
            quietSince = now;
        if (now - quietSince >= std::chrono::milliseconds(quietMs)) {
            quiet = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(display);
    return quiet;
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
