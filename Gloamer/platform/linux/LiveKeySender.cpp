#include "platform/linux/LiveKeySender.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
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

} // namespace

LiveKeySender::LiveKeySender()
{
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
    if (!isAvailable())
        return KeySendResult::Unavailable;
    releaseHeldModifiers();

    const KeyCode key = XKeysymToKeycode(m_display, KeySym(chord.keysym));
    std::vector<KeyCode> modifiers;
    for (KeySym keysym : modifierKeysyms(chord.modifiers)) {
        const KeyCode code = XKeysymToKeycode(m_display, keysym);
        if (code == 0) {
            releaseHeldModifiers();
            return KeySendResult::Failed;
        }
        modifiers.push_back(code);
    }
    if (key == 0) {
        releaseHeldModifiers();
        return KeySendResult::Failed;
    }

    bool ok = true;
    for (KeyCode code : modifiers)
        ok = XTestFakeKeyEvent(m_display, code, True, CurrentTime) && ok;
    ok = XTestFakeKeyEvent(m_display, key, True, CurrentTime) && ok;
    ok = XTestFakeKeyEvent(m_display, key, False, CurrentTime) && ok;
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        ok = XTestFakeKeyEvent(m_display, *it, False, CurrentTime) && ok;
    XSync(m_display, False);
    if (!ok) {
        releaseHeldModifiers();
        return KeySendResult::Failed;
    }
    return KeySendResult::Sent;
}

} // namespace gloamer
