#include "platform/linux/LiveHotKeyRegistrar.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcHotKey, "gloamer.hotkey")

namespace gloamer {

namespace {
constexpr std::uint8_t kBadAccess = 10;
constexpr std::uint16_t kLock = XCB_MOD_MASK_LOCK;
} // namespace

LiveHotKeyRegistrar::LiveHotKeyRegistrar(QObject* parent) : HotKeyRegistrar(parent)
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display() || !x11->connection()) {
        qCWarning(lcHotKey) << "no X11 connection: global hot keys are unavailable";
        return;
    }
    m_display = x11->display();
    m_connection = x11->connection();
    m_root = std::uint32_t(DefaultRootWindow(m_display));
    m_keySymbols = xcb_key_symbols_alloc(m_connection);
    readModifierMasks();
    // Qt uses the XKB extension, so keymap changes reach this connection as XKB events rather than
    // as core MappingNotify; their event code is needed to recognise them.
    static constexpr char kXkb[] = "XKEYBOARD";
    if (auto* ext
        = xcb_query_extension_reply(m_connection, xcb_query_extension(m_connection, sizeof(kXkb) - 1, kXkb), nullptr)) {
        if (ext->present)
            m_xkbEventBase = ext->first_event;
        free(ext);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

LiveHotKeyRegistrar::~LiveHotKeyRegistrar()
{
    *m_alive = false;
    if (!m_connection)
        return;
    if (auto* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    std::vector<Grab> grabs;
    for (const Entry& e : m_entries)
        grabs.push_back(e.grab);
    m_entries.clear();
    for (const Grab& g : grabs)
        ungrab(g);
    xcb_flush(m_connection);
    if (m_keySymbols)
        xcb_key_symbols_free(m_keySymbols);
}

std::uint8_t LiveHotKeyRegistrar::keycodeFor(std::uint32_t keysym) const
{
    if (!m_keySymbols)
        return 0;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_keySymbols, xcb_keysym_t(keysym));
    const std::uint8_t code = codes ? codes[0] : 0;
    free(codes);
    return code;
}

// Which of Mod1...Mod5 carry Super, Alt and Num Lock depends on the keymap; the usual places are the
// fallback.
void LiveHotKeyRegistrar::readModifierMasks()
{
    m_masks = {XCB_MOD_MASK_4, XCB_MOD_MASK_1, XCB_MOD_MASK_2};
    auto* reply = xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (!reply)
        return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    ModifierMasks found;
    for (int mod = 3; mod < 8; ++mod) { // Mod1...Mod5
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t code = codes[mod * perModifier + k];
            if (!code)
                continue;
            const xcb_keysym_t sym = xcb_key_symbols_get_keysym(m_keySymbols, code, 0);
            const auto bit = std::uint16_t(1u << mod);
            if ((sym == XK_Super_L || sym == XK_Super_R) && !found.super)
                found.super = bit;
            else if ((sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L) && !found.alt)
                found.alt = bit;
            else if (sym == XK_Num_Lock && !found.numLock)
                found.numLock = bit;
        }
    }
    free(reply);
    if (found.super)
        m_masks.super = found.super;
    if (found.alt)
        m_masks.alt = found.alt;
    if (found.numLock)
        m_masks.numLock = found.numLock;
}

std::uint16_t LiveHotKeyRegistrar::xModifiers(std::uint32_t carbon) const
{
    std::uint16_t mods = 0;
    if (carbon & CarbonModifier::command)
        mods |= m_masks.super;
    if (carbon & CarbonModifier::shift)
        mods |= XCB_MOD_MASK_SHIFT;
    if (carbon & CarbonModifier::option)
        mods |= m_masks.alt;
    if (carbon & CarbonModifier::control)
        mods |= XCB_MOD_MASK_CONTROL;
    return mods;
}

std::vector<std::uint16_t> LiveHotKeyRegistrar::lockVariants() const
{
    return {0, kLock, m_masks.numLock, std::uint16_t(kLock | m_masks.numLock)};
}

bool LiveHotKeyRegistrar::grab(const Grab& g)
{
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t lock : lockVariants())
        cookies.push_back(xcb_grab_key_checked(m_connection, 0, m_root, std::uint16_t(g.mods | lock), g.keycode,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // Checking each request waits for the server's answer: a grab held by another client comes back
    // as BadAccess here instead of as a stray error in the event queue.
    bool taken = false;
    for (auto cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            if (error->error_code == kBadAccess)
                taken = true;
            else
                qCWarning(lcHotKey) << "grab failed with X error" << int(error->error_code);
            free(error);
        }
    }
    if (taken)
        ungrab(g);
    return !taken;
}

void LiveHotKeyRegistrar::ungrab(const Grab& g)
{
    if (!g.keycode)
        return; // keycode 0 would mean every key
    // Its release may now go to another client; a later grab must not take its next press for a repeat.
    m_held.erase(g.keycode);
    for (std::uint16_t lock : lockVariants())
        xcb_ungrab_key(m_connection, g.keycode, m_root, std::uint16_t(g.mods | lock));
    xcb_flush(m_connection);
}

std::expected<HotKeyRegistration, HotKeyError> LiveHotKeyRegistrar::registerChord(
    std::uint32_t carbonKeyCode, std::uint32_t carbonModifiers, std::function<void()> onPressed)
{
    if (!m_connection)
        return std::unexpected(HotKeyError::unavailable);
    const auto keysym = CarbonKeys::keysym(carbonKeyCode);
    if (!keysym)
        return std::unexpected(HotKeyError::unmappedKey);
    const std::uint8_t keycode = keycodeFor(*keysym);
    if (!keycode)
        return std::unexpected(HotKeyError::unmappedKey);

    const Grab g{std::uint8_t(keycode), xModifiers(carbonModifiers)};
    // A second registration of a chord this process already holds shares the grab: grabbing again would
    // replace it, and releasing either would drop both.
    const bool alreadyOurs = std::ranges::any_of(
        m_entries, [&](const Entry& e) { return e.grab.keycode == g.keycode && e.grab.mods == g.mods; });
    // The caller names the chord in its warning: it knows the key by name, this layer only by number.
    if (!alreadyOurs && !grab(g))
        return std::unexpected(HotKeyError::alreadyTaken);

    const quint64 id = m_nextID++;
    m_entries.push_back({id, g, carbonKeyCode, carbonModifiers & CarbonModifier::all, std::move(onPressed)});
    std::weak_ptr<bool> alive = m_alive;
    return HotKeyRegistration([this, alive, id] {
        if (!alive.expired())
            release(id);
    });
}

void LiveHotKeyRegistrar::release(quint64 id)
{
    auto it = std::ranges::find_if(m_entries, [id](const Entry& e) { return e.id == id; });
    if (it == m_entries.end())
        return;
    const Grab g = it->grab;
    m_entries.erase(it);
    const bool stillUsed = std::ranges::any_of(
        m_entries, [&](const Entry& e) { return e.grab.keycode == g.keycode && e.grab.mods == g.mods; });
    if (!stillUsed)
        ungrab(g);
}

bool LiveHotKeyRegistrar::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & ~0x80;
    // XKB new-keyboard (0) and map (1) notifications carry their kind in the second byte.
    const bool xkbKeymapChange = m_xkbEventBase && type == m_xkbEventBase && event->pad0 <= 1;
    if (type == XCB_MAPPING_NOTIFY || xkbKeymapChange) {
        // Qt sees the event too; our grabs follow the new keymap on the next turn.
        if (type == XCB_MAPPING_NOTIFY)
            xcb_refresh_keyboard_mapping(m_keySymbols, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
        else
            m_keymapStale = true;
        if (!m_regrabPending) {
            // A layout switch sends a burst of these: grab again once, after the burst.
            m_regrabPending = true;
            QPointer<LiveHotKeyRegistrar> self(this);
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (!self)
                        return;
                    self->m_regrabPending = false;
                    self->regrabAfterKeymapChange();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->event != m_root)
        return false;
    if (type == XCB_KEY_RELEASE) {
        // Matched by key alone: people often let go of the modifier first.
        if (m_held.erase(key->detail))
            m_lastRelease[key->detail] = key->time;
        return false;
    }
    const std::uint16_t relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | m_masks.super | m_masks.alt;
    const Grab pressed{key->detail, std::uint16_t(key->state & relevant)};
    const bool ours = std::ranges::any_of(
        m_entries, [&](const Entry& e) { return e.grab.keycode == pressed.keycode && e.grab.mods == pressed.mods; });
    if (!ours)
        return false;
    // A held chord auto-repeats: as further presses while it is down (detectable auto-repeat, which
    // Qt asks for), or as release-press pairs with one timestamp. Only the first press counts.
    const auto released = m_lastRelease.find(pressed.keycode);
    const bool repeat
        = m_held.contains(pressed.keycode) || (released != m_lastRelease.end() && released->second == key->time);
    m_held.insert(pressed.keycode);
    if (!repeat) {
        // Leave the X event dispatch before running application code, which may open windows.
        QPointer<LiveHotKeyRegistrar> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, pressed] {
                if (self)
                    self->dispatch(pressed);
            },
            Qt::QueuedConnection);
    }
    // Qt goes on to take the event's timestamp as the latest user interaction (it has no window for
    // the root, so nothing else happens); window managers with focus-stealing prevention then let the
    // panel this press opens take focus.
    return false;
}

// A new keymap may move a key or a modifier: each chord is grabbed again where it now lies. One that
// another client already holds there stays unregistered, with a warning.
void LiveHotKeyRegistrar::regrabAfterKeymapChange()
{
    std::vector<Grab> old;
    for (const Entry& e : m_entries)
        if (e.grab.keycode && std::ranges::none_of(old, [&](const Grab& g) {
                return g.keycode == e.grab.keycode && g.mods == e.grab.mods;
            }))
            old.push_back(e.grab);
    for (const Grab& g : old)
        ungrab(g); // with the lock variants of the old masks
    if (m_keymapStale) {
        // The key-symbol table is fetched again on its next use.
        xcb_key_symbols_free(m_keySymbols);
        m_keySymbols = xcb_key_symbols_alloc(m_connection);
        m_keymapStale = false;
    }
    readModifierMasks();
    std::vector<Grab> done;
    for (Entry& e : m_entries) {
        const auto keysym = CarbonKeys::keysym(e.carbonKeyCode);
        const Grab wanted{keysym ? keycodeFor(*keysym) : std::uint8_t(0), xModifiers(e.carbonModifiers)};
        e.grab = wanted;
        if (!wanted.keycode)
            continue;
        if (std::ranges::any_of(
                done, [&](const Grab& g) { return g.keycode == wanted.keycode && g.mods == wanted.mods; }))
            continue;
        if (grab(wanted)) {
            done.push_back(wanted);
        } else {
            emit chordTakenElsewhere(e.carbonKeyCode, e.carbonModifiers);
            for (Entry& same : m_entries)
                if (same.grab.keycode == wanted.keycode && same.grab.mods == wanted.mods)
                    same.grab.keycode = 0;
        }
    }
}

void LiveHotKeyRegistrar::dispatch(const Grab& g)
{
    std::vector<quint64> ids;
    for (const Entry& e : m_entries)
        if (e.grab.keycode == g.keycode && e.grab.mods == g.mods)
            ids.push_back(e.id);
    for (quint64 id : ids) {
        auto it = std::ranges::find_if(m_entries, [id](const Entry& e) { return e.id == id; });
        if (it == m_entries.end())
            continue; // released by an earlier callback
        const auto keyCode = it->carbonKeyCode;
        const auto modifiers = it->carbonModifiers;
        if (auto callback = it->onPressed)
            callback();
        emit chordPressed(keyCode, modifiers);
    }
}

bool LiveHotKeyRegistrar::sendChord(std::uint32_t carbonKeyCode, std::uint32_t carbonModifiers)
{
    if (!m_display)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor))
        return false;
    const auto keysym = CarbonKeys::keysym(carbonKeyCode);
    const KeyCode key = keysym ? keycodeFor(*keysym) : 0;
    if (!key)
        return false;

    std::vector<KeyCode> modifiers;
    auto addModifier = [&](std::uint32_t bit, KeySym sym) {
        if (carbonModifiers & bit)
            if (KeyCode code = keycodeFor(std::uint32_t(sym)))
                modifiers.push_back(code);
    };
    addModifier(CarbonModifier::control, XK_Control_L);
    addModifier(CarbonModifier::option, XK_Alt_L);
    addModifier(CarbonModifier::shift, XK_Shift_L);
    addModifier(CarbonModifier::command, XK_Super_L);

    for (KeyCode m : modifiers)
        XTestFakeKeyEvent(m_display, m, True, CurrentTime);
    XTestFakeKeyEvent(m_display, key, True, CurrentTime);
    XTestFakeKeyEvent(m_display, key, False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
    XFlush(m_display);
    return true;
}

} // namespace gloamer
