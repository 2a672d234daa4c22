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
            if (code != 0 && (keys[code / 8] & (1 << (code % 8))))
                XTestFakeKeyEvent(m_display, code, False, CurrentTime);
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
    bool ok = true;
    for (KeyCode code : modifiers)
        ok = XTestFakeKeyEvent(m_display, code, True, CurrentTime) && ok;
    ok = XTestFakeKeyEvent(m_display, key, True, CurrentTime) && ok;
    ok = XTestFakeKeyEvent(m_display, key, False, CurrentTime) && ok;
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        ok = XTestFakeKeyEvent(m_display, *it, False, CurrentTime) && ok;
    if (unlessKeysHeld)
        XUngrabServer(m_display);
    XSync(m_display, False);
    if (!m_borrowed.empty())
        m_giveBack.start();
    if (!ok) {
        releaseHeldModifiers();
        return KeySendResult::Failed;
    }
    return KeySendResult::Sent;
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
