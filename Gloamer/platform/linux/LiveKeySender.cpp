#include "platform/linux/LiveKeySender.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

namespace gloamer {

namespace {

std::vector<KeySym> modifierKeysyms(ChordModifiers modifiers)
{
    std::vector<KeySym> keysyms;
    if (modifiers.testFlag(ChordModifier::Control))
        keysyms.push_back(XK_Control_L);
    if (modifiers.testFlag(ChordModifier::Shift))
        keysyms.push_back(XK_Shift_L);
    if (modifiers.testFlag(ChordModifier::Alt))
        keysyms.push_back(XK_Alt_L);
    if (modifiers.testFlag(ChordModifier::Super))
        keysyms.push_back(XK_Super_L);
    return keysyms;
}

// The server's keymap as it is now. Xlib's own copy on Qt's connection is never refreshed (the keymap
// notifications go to Qt's event queue), so it would miss a layout switched since the start.
class CoreKeymap {
public:
    explicit CoreKeymap(Display* display)
    {
        XDisplayKeycodes(display, &m_min, &m_max);
        m_syms = XGetKeyboardMapping(display, KeyCode(m_min), m_max - m_min + 1, &m_perKeycode);
    }
    ~CoreKeymap()
    {
        if (m_syms)
            XFree(m_syms);
    }
    CoreKeymap(const CoreKeymap&) = delete;
    CoreKeymap& operator=(const CoreKeymap&) = delete;

    KeyCode keycodeOf(KeySym keysym) const
    {
        for (int code = m_min; m_syms && code <= m_max; ++code) {
            for (int i = 0; i < m_perKeycode; ++i) {
                if (sym(code, i) == keysym)
                    return KeyCode(code);
            }
        }
        return 0;
    }

    // From the top: a key code that high is the least likely to come from a key of the user's keyboard.
    KeyCode emptyKeycode() const
    {
        for (int code = m_max; m_syms && code >= m_min; --code) {
            bool empty = true;
            for (int i = 0; i < m_perKeycode && empty; ++i)
                empty = sym(code, i) == NoSymbol;
            if (empty)
                return KeyCode(code);
        }
        return 0;
    }

    KeySym sym(int code, int index) const
    {
        if (!m_syms || code < m_min || code > m_max || index >= m_perKeycode)
            return NoSymbol;
        return m_syms[(code - m_min) * m_perKeycode + index];
    }

private:
    int m_min = 0;
    int m_max = 0;
    int m_perKeycode = 0;
    KeySym* m_syms = nullptr;
};

} // namespace

LiveKeySender::LiveKeySender()
{
    m_giveBack.setSingleShot(true);
    m_giveBack.setInterval(kBorrowHoldMs);
    m_giveBack.callOnTimeout([this] { giveBack(); });
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->display()) {
        m_display = x11->display();
    } else {
        m_display = XOpenDisplay(nullptr);
        m_ownsDisplay = m_display != nullptr;
    }
    if (m_display) {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        m_hasXTest = XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor);
    }
}

LiveKeySender::~LiveKeySender()
{
    giveBack();
    if (m_ownsDisplay && m_display)
        XCloseDisplay(m_display);
}

bool LiveKeySender::isAvailable() const
{
    return m_display && m_hasXTest;
}

void LiveKeySender::releaseHeldModifiers()
{
    if (!isAvailable())
        return;
    // Whatever the user still holds from the hot key (Shift of Ctrl+Shift+V, say) would otherwise turn
    // the synthetic Ctrl+V into another chord. Release every modifier key that is down now.
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    XModifierKeymap* map = XGetModifierMapping(m_display);
    if (map) {
        for (int i = 0; i < 8 * map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[i];
            if (code != 0 && (keys[code / 8] & (1 << (code % 8)))) {
                XTestFakeKeyEvent(m_display, code, False, CurrentTime);
                m_lastRelease = std::chrono::steady_clock::now();
            }
        }
        XFreeModifiermap(map);
    }
    XFlush(m_display);
}

bool LiveKeySender::isAnyKeyDown() const
{
    if (!m_display)
        return false;
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    return std::any_of(std::begin(keys), std::end(keys), [](char bits) { return bits != 0; });
}

KeySendResult LiveKeySender::send(const SyntheticChord& chord)
{
    return sendChord(chord, false);
}

KeySendResult LiveKeySender::sendUnlessKeysHeld(const SyntheticChord& chord)
{
    return sendChord(chord, true);
}

KeySendResult LiveKeySender::sendChord(const SyntheticChord& chord, bool unlessKeysHeld)
{
    if (!isAvailable())
        return KeySendResult::Unavailable;
    if (!unlessKeysHeld)
        releaseHeldModifiers();
    const Pacing pacing = Pacing::of(m_display);
    waitOutBounceKeys(pacing);

    std::vector<KeyCode> modifiers;
    {
        const CoreKeymap keymap(m_display);
        for (KeySym keysym : modifierKeysyms(chord.modifiers)) {
            const KeyCode code = keymap.keycodeOf(keysym);
            if (code == 0) {
                if (!unlessKeysHeld)
                    releaseHeldModifiers();
                return KeySendResult::Failed;
            }
            modifiers.push_back(code);
        }
    }
    const KeyCode key = keycodeOf(KeySym(chord.keysym));
    if (key == 0) {
        if (!unlessKeysHeld)
            releaseHeldModifiers();
        return KeySendResult::Failed;
    }

    // Another client's synthetic key (xdotool's, an on-screen keyboard's) could otherwise come between
    // the look at the keys and the chord, however short the gap: a starved process may wait long
    // between the two. The server is held for that one look and the chord's few events. A key the
    // user presses on the keyboard itself is not held back by this; the look before and the retry
    // after are what keep the chord out of the user's way then.
    if (unlessKeysHeld)
        XGrabServer(m_display);
    if (unlessKeysHeld && isAnyKeyDown()) {
        XUngrabServer(m_display);
        XSync(m_display, False);
        // A key code borrowed for this chord goes back to the layout even when the chord never goes.
        if (!m_borrowed.empty())
            m_giveBack.start();
        return KeySendResult::KeysHeld;
    }
    // Keys spaced for Slow Keys keep the server held only until the first is down: the rest take a
    // second or more, and every other program would stand still meanwhile.
    bool grabbed = unlessKeysHeld;
    const bool ok = typeChord(m_display, modifiers, key, pacing, [&] {
        if (grabbed && pacing.holdMs) {
            XUngrabServer(m_display);
            grabbed = false;
        }
    });
    if (grabbed)
        XUngrabServer(m_display);
    // Waits for the last key, however long Slow Keys spaces them: whoever pastes next, or puts the
    // clipboard back, goes after the chord has been typed.
    XSync(m_display, False);
    m_lastRelease = std::chrono::steady_clock::now();
    if (!m_borrowed.empty())
        m_giveBack.start();
    if (!ok) {
        releaseHeldModifiers();
        return KeySendResult::Failed;
    }
    return KeySendResult::Sent;
}

LiveKeySender::Pacing LiveKeySender::Pacing::of(Display* display)
{
    Pacing pacing;
    XkbDescPtr xkb = XkbAllocKeyboard();
    if (!xkb)
        return pacing;
    // The core keyboard's controls: the server gives each keyboard under it, the synthetic one of
    // XTest included, the same.
    if (XkbGetControls(display, XkbSlowKeysMask | XkbBounceKeysMask | XkbControlsEnabledMask, xkb) == Success
        && xkb->ctrls) {
        const unsigned enabled = xkb->ctrls->enabled_ctrls;
        pacing.latchModifiers = enabled & XkbStickyKeysMask;
        // The server starts its delay as it takes the press and the next key's wait as it takes the
        // request after it; a server that stalls past both may wake the wait first. Half as much again,
        // and a tenth of a second, keeps the two apart on a loaded machine.
        if ((enabled & XkbSlowKeysMask) && xkb->ctrls->slow_keys_delay)
            pacing.holdMs = xkb->ctrls->slow_keys_delay + xkb->ctrls->slow_keys_delay / 2 + 100;
        if ((enabled & XkbBounceKeysMask) && xkb->ctrls->debounce_delay)
            pacing.debounceMs = xkb->ctrls->debounce_delay + xkb->ctrls->debounce_delay / 4 + 50;
    }
    XkbFreeKeyboard(xkb, 0, True);
    return pacing;
}

bool LiveKeySender::typeChord(Display* display, const std::vector<unsigned char>& modifiers, unsigned char key,
    const Pacing& pacing, const std::function<void()>& afterFirstPress)
{
    // XTest's own delay: the server takes each key the given time after the one before, so nothing
    // waits here and the keys stay in order with every other request of this connection. The keys of a
    // chord differ from each other, so Bounce Keys never meets them within one.
    bool ok = true;
    bool first = true;
    const auto press = [&](unsigned char code, unsigned long delay) {
        ok = XTestFakeKeyEvent(display, code, True, first ? CurrentTime : delay) && ok;
        if (first && afterFirstPress)
            afterFirstPress();
        first = false;
    };
    if (pacing.latchModifiers) {
        // Each modifier alone, latched for the key that follows, as a user of Sticky Keys types.
        for (unsigned char code : modifiers) {
            press(code, CurrentTime);
            ok = XTestFakeKeyEvent(display, code, False, pacing.holdMs) && ok;
        }
        press(key, CurrentTime);
        return XTestFakeKeyEvent(display, key, False, pacing.holdMs) && ok;
    }
    for (unsigned char code : modifiers)
        press(code, pacing.holdMs);
    press(key, pacing.holdMs);
    ok = XTestFakeKeyEvent(display, key, False, pacing.holdMs) && ok;
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        ok = XTestFakeKeyEvent(display, *it, False, CurrentTime) && ok;
    return ok;
}

// Bounce Keys drops a press of the key last let go of within its delay, and each chord begins with the
// modifier the last one ended with (Ctrl+A, then Ctrl+V, as a fill does). Such a chord waits until the
// delay is over.
void LiveKeySender::waitOutBounceKeys(const Pacing& pacing)
{
    if (!pacing.debounceMs || !m_lastRelease)
        return;
    const auto until = *m_lastRelease + std::chrono::milliseconds(pacing.debounceMs);
    if (until > std::chrono::steady_clock::now())
        std::this_thread::sleep_until(until);
}

// GTK matches Ctrl+V by the symbol the key has in the layout in force, with no fallback when no layout
// is Latin; so a key code with no key on the keyboard is given the symbol. The receiver reads the new
// keymap when it handles the key, which may be well after the keys were sent: the key code keeps the
// symbol until no chord has used it for a while.
namespace {
// One record for every sender of the process, read by the hot keys.
std::array<std::atomic<bool>, 256>& borrowedKeycodes()
{
    static std::array<std::atomic<bool>, 256> borrowed{};
    return borrowed;
}
} // namespace

bool LiveKeySender::isBorrowed(unsigned char keycode)
{
    return borrowedKeycodes()[keycode].load();
}

unsigned char LiveKeySender::keycodeOf(unsigned long keysym)
{
    const CoreKeymap keymap(m_display);
    if (const KeyCode code = keymap.keycodeOf(keysym))
        return code;
    // A borrowed key code another keymap (setxkbmap) has taken over since is no longer ours to empty.
    std::erase_if(m_borrowed, [&](const Borrowed& b) {
        if (b.keysym != keysym)
            return false;
        borrowedKeycodes()[b.keycode] = false;
        return true;
    });
    const KeyCode spare = keymap.emptyKeycode();
    if (spare == 0)
        return 0;
    KeySym lower = NoSymbol;
    KeySym upper = NoSymbol;
    XConvertCase(keysym, &lower, &upper);
    KeySym syms[2] = {keysym, upper != lower ? upper : NoSymbol};
    XChangeKeyboardMapping(m_display, spare, 2, syms, 1);
    XSync(m_display, False);
    m_borrowed.push_back({spare, keysym});
    borrowedKeycodes()[spare] = true;
    return spare;
}

void LiveKeySender::giveBack()
{
    m_giveBack.stop();
    if (m_borrowed.empty() || !m_display)
        return;
    const CoreKeymap keymap(m_display);
    for (const Borrowed& b : m_borrowed) {
        borrowedKeycodes()[b.keycode] = false;
        // Left alone when a keymap switched meanwhile put something else there.
        if (keymap.sym(b.keycode, 0) != b.keysym)
            continue;
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(m_display, b.keycode, 2, none, 1);
    }
    m_borrowed.clear();
    XSync(m_display, False);
}

} // namespace gloamer
