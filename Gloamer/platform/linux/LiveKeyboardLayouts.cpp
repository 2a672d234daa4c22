#include "platform/linux/LiveKeyboardLayouts.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstring>

namespace gloamer {

LiveKeyboardLayouts::LiveKeyboardLayouts()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return;
    int opcode = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(x11->display(), &opcode, &m_xkbEventBase, &error, &major, &minor))
        return;
    m_display = x11->display();
    // Qt selects the XKB keymap notifications on its connection for its own keymap; they pass here too.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

LiveKeyboardLayouts::~LiveKeyboardLayouts()
{
    if (m_display) {
        if (auto* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }
    dropKeymap();
}

_XkbDesc* LiveKeyboardLayouts::keymap() const
{
    // Xlib's own copy of the keymap (XkbKeycodeToKeysym) is never refreshed here: the notifications
    // that would refresh it go to Qt's xcb event queue instead. So the symbols are fetched explicitly.
    if (!m_keymap && m_display) {
        m_keymap = XkbGetMap(m_display, XkbKeySymsMask, XkbUseCoreKbd);
        if (m_keymap)
            XkbGetNames(m_display, XkbKeyNamesMask, m_keymap);
    }
    return m_keymap;
}

void LiveKeyboardLayouts::dropKeymap() const
{
    if (m_keymap)
        XkbFreeKeyboard(m_keymap, 0, True);
    m_keymap = nullptr;
}

std::vector<std::uint32_t> LiveKeyboardLayouts::unshiftedKeysyms(std::uint32_t xKeycode) const
{
    XkbDescPtr xkb = keymap();
    if (!xkb || xKeycode < xkb->min_key_code || xKeycode > xkb->max_key_code)
        return {};
    const auto code = KeyCode(xKeycode);
    const int groups = XkbKeyNumGroups(xkb, code);
    std::vector<std::uint32_t> unshifted;
    unshifted.reserve(std::size_t(groups));
    for (int group = 0; group < groups; ++group)
        unshifted.push_back(std::uint32_t(XkbKeySymEntry(xkb, code, 0, group)));
    return unshifted;
}

std::string LiveKeyboardLayouts::keyName(std::uint32_t xKeycode) const
{
    XkbDescPtr xkb = keymap();
    if (!xkb || !xkb->names || !xkb->names->keys || xKeycode < xkb->min_key_code || xKeycode > xkb->max_key_code)
        return {};
    const char* name = xkb->names->keys[xKeycode].name;
    return std::string(name, strnlen(name, XkbKeyNameLength));
}

std::uint32_t LiveKeyboardLayouts::activeGroup() const
{
    XkbStateRec state{};
    if (!m_display || XkbGetState(m_display, XkbUseCoreKbd, &state) != Success)
        return 0;
    return state.group;
}

bool LiveKeyboardLayouts::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // XKB events share one code; their kind sits in the second byte: new keyboard (0) or map (1).
    if ((event->response_type & 0x7f) == m_xkbEventBase && event->pad0 <= XkbMapNotify)
        dropKeymap();
    return false;
}

} // namespace gloamer
