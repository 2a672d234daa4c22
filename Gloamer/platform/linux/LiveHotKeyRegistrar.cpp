#include "platform/linux/LiveHotKeyRegistrar.h"

#include "platform/linux/LiveKeySender.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <array>
#include <cstring>

Q_LOGGING_CATEGORY(lcHotKey, "gloamer.hotkey")

namespace gloamer {

namespace {
constexpr std::uint8_t kBadAccess = 10;
constexpr std::uint16_t kLock = XCB_MOD_MASK_LOCK;

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name)
{
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.data()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}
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
    // The keys go to the screen the pointer is on: with several X screens (:0.0, :0.1) a chord grabbed
    // on one root alone would type its letter into the program in front on the others.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); it.rem; xcb_screen_next(&it))
        m_roots.push_back(it.data->root);
    if (std::ranges::find(m_roots, m_root) == m_roots.end())
        m_roots.push_back(m_root);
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
    m_clientListAtom = internAtom(m_connection, "_NET_CLIENT_LIST");
    m_windowManagerAtom = internAtom(m_connection, "_NET_SUPPORTING_WM_CHECK");
    // Windows come and go, and window managers start, as the root's properties change. The mask Qt
    // selected on the root stays as it is.
    if (auto* attributes
        = xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, m_root), nullptr)) {
        const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        free(attributes);
    }
    int deviceCount = 0;
    XIDeviceInfo* devices = XIQueryDevice(m_display, XIAllMasterDevices, &deviceCount);
    for (int i = 0; i < deviceCount && m_xiKeyboard < 0; ++i)
        if (devices[i].use == XIMasterKeyboard)
            m_xiKeyboard = devices[i].deviceid;
    if (devices)
        XIFreeDeviceInfo(devices);
    probeSuperHeldElsewhere();
    followTopLevels();
    m_retryTaken.setSingleShot(true);
    connect(&m_retryTaken, &QTimer::timeout, this, &LiveHotKeyRegistrar::retryTakenChords);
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
    if (m_pointerFloor)
        xcb_destroy_window(m_connection, m_pointerFloor);
    xcb_flush(m_connection);
    if (m_keySymbols)
        xcb_key_symbols_free(m_keySymbols);
}

std::uint8_t LiveHotKeyRegistrar::keycodeFor(std::uint32_t keysym) const
{
    if (!m_keySymbols)
        return 0;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_keySymbols, xcb_keysym_t(keysym));
    std::uint8_t code = 0;
    // A key code lent to a paste's letter for a moment is no key of the keyboard.
    for (int i = 0; codes && codes[i] != XCB_NO_SYMBOL && !code; ++i)
        if (!LiveKeySender::isBorrowed(codes[i]))
            code = codes[i];
    free(codes);
    return code;
}

std::uint8_t LiveHotKeyRegistrar::keycodeForChordKey(std::uint32_t carbonKeyCode) const
{
    const auto keysym = CarbonKeys::keysym(carbonKeyCode);
    if (!keysym)
        return 0;
    if (const std::uint8_t code = keycodeFor(*keysym))
        return code;
    // A keymap without a Latin layout (Russian alone) carries no "d" anywhere; people still press Super
    // and the key where D is printed, so the chord goes where that key sits on a US keyboard.
    const auto place = CarbonKeys::usKeyName(carbonKeyCode);
    return place ? keycodeOfPlace(*place) : 0;
}

std::uint8_t LiveHotKeyRegistrar::keycodeOfPlace(std::string_view name) const
{
    if (!m_display)
        return 0;
    XkbDescPtr xkb = XkbGetMap(m_display, 0, XkbUseCoreKbd);
    if (!xkb)
        return 0;
    std::uint8_t found = 0;
    if (XkbGetNames(m_display, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys) {
        for (int code = xkb->min_key_code; code <= xkb->max_key_code && !found; ++code) {
            const char* keyName = xkb->names->keys[code].name;
            if (std::string_view(keyName, strnlen(keyName, XkbKeyNameLength)) == name)
                found = std::uint8_t(code);
        }
    }
    XkbFreeKeyboard(xkb, 0, True);
    return found;
}

// Window managers that keep the bare Super key for themselves (mutter's overlay key, IceWM's Windows
// keys) grab it synchronously and, when another key follows while it is down, replay that key. The X
// server replays it past every passive grab on the window of theirs, the root, so the chord's grab there
// never fires and the letter lands in the focused application. A grab on the focused window's top-level,
// below the root, still catches the replayed press, so while such a window manager runs every chord is
// grabbed on each top-level window too. Without one the root's grab, the outermost, always fires first.
void LiveHotKeyRegistrar::probeSuperHeldElsewhere()
{
    bool held = false;
    const int keyboard = m_xiKeyboard;
    for (const xcb_keysym_t sym : {XK_Super_L, XK_Super_R}) {
        const std::uint8_t code = keycodeFor(sym);
        if (!code || held)
            continue;
        // A core grab of the bare key meets only other core grabs (IceWM's)...
        const auto cookie
            = xcb_grab_key_checked(m_connection, 0, m_root, 0, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            held = error->error_code == kBadAccess;
            free(error);
        } else {
            xcb_ungrab_key(m_connection, code, m_root, 0);
        }
        // ...and an XInput 2 grab only XInput 2 ones (mutter's).
        if (held || keyboard < 0)
            continue;
        std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
        XISetMask(bits.data(), XI_KeyPress);
        XIEventMask mask{keyboard, int(bits.size()), bits.data()};
        XIGrabModifiers bare{0, 0};
        const int failed = XIGrabKeycode(
            m_display, keyboard, code, m_root, XIGrabModeAsync, XIGrabModeAsync, False, &mask, 1, &bare);
        if (failed > 0)
            held = true;
        else if (failed == 0) {
            XIGrabModifiers release{0, 0};
            XIUngrabKeycode(m_display, keyboard, code, m_root, 1, &release);
        }
        XFlush(m_display);
    }
    if (held != m_superHeldElsewhere)
        qCInfo(lcHotKey) << (held ? "the window manager holds the Super key: chords are grabbed on every window too"
                                  : "the Super key is free: chords are grabbed on the root window alone");
    m_superHeldElsewhere = held;
    placePointerFloor();
}

// The server replays a key past the passive grabs above the window manager's own only when the pointer
// is over some window below that one: over the bare root it delivers the key to the focus straight
// away, skipping every grab. mutter keeps a window under the whole screen for its own reasons; IceWM
// does not, so with the pointer on the desktop background the letter would still be typed. An input-only
// window at the bottom of the stack gives the pointer such a window everywhere. It selects no events:
// clicks on it go on to the root as before.
void LiveHotKeyRegistrar::placePointerFloor()
{
    if (m_superHeldElsewhere && !m_pointerFloor) {
        m_pointerFloor = xcb_generate_id(m_connection);
        const std::uint32_t overrideRedirect = 1;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_pointerFloor, m_root, 0, 0, 32767, 32767, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        const std::uint32_t bottom = XCB_STACK_MODE_BELOW;
        xcb_configure_window(m_connection, m_pointerFloor, XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
        xcb_map_window(m_connection, m_pointerFloor);
    } else if (!m_superHeldElsewhere && m_pointerFloor) {
        xcb_destroy_window(m_connection, m_pointerFloor);
        m_pointerFloor = 0;
    }
    xcb_flush(m_connection);
}

std::vector<LiveHotKeyRegistrar::Grab> LiveHotKeyRegistrar::grabsInUse() const
{
    std::vector<Grab> grabs;
    for (const Entry& e : m_entries)
        if (e.grab.keycode && std::ranges::none_of(grabs, [&](const Grab& g) {
                return g.keycode == e.grab.keycode && g.mods == e.grab.mods;
            }))
            grabs.push_back(e.grab);
    return grabs;
}

// Grabs on other clients' windows: one may be gone by the time the request arrives, or its owner may
// hold the same chord on it. Neither matters, so their errors are dropped unseen.
void LiveHotKeyRegistrar::grabOn(std::uint32_t window, const Grab& g)
{
    for (std::uint16_t lock : lockVariants())
        xcb_discard_reply(m_connection,
            xcb_grab_key_checked(m_connection, 0, window, std::uint16_t(g.mods | lock), g.keycode, XCB_GRAB_MODE_ASYNC,
                XCB_GRAB_MODE_ASYNC)
                .sequence);
}

void LiveHotKeyRegistrar::ungrabOn(std::uint32_t window, const Grab& g)
{
    for (std::uint16_t lock : lockVariants())
        xcb_discard_reply(m_connection,
            xcb_ungrab_key_checked(m_connection, g.keycode, window, std::uint16_t(g.mods | lock)).sequence);
}

// Brings the set of top-level windows that carry the chords up to date. Every one is grabbed again, not
// only the new ones: a window id that went away may already name a new window of another client, and
// grabbing a chord this client holds on a window again changes nothing. Gone windows took their grabs
// with them. Without a window manager that holds Super, none carries any.
void LiveHotKeyRegistrar::followTopLevels()
{
    const std::vector<Grab> grabs = grabsInUse();
    if (!m_superHeldElsewhere) {
        for (std::uint32_t window : m_topLevels)
            for (const Grab& g : grabs)
                ungrabOn(window, g);
        m_topLevels.clear();
        xcb_flush(m_connection);
        return;
    }
    std::set<std::uint32_t> now;
    if (auto* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        now.insert(children, children + xcb_query_tree_children_length(tree));
        free(tree);
    }
    now.erase(m_pointerFloor);
    for (std::uint32_t window : now)
        for (const Grab& g : grabs)
            grabOn(window, g);
    m_topLevels = std::move(now);
    xcb_flush(m_connection);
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
    for (std::uint32_t root : m_roots)
        for (std::uint16_t lock : lockVariants())
            cookies.push_back(xcb_grab_key_checked(m_connection, 0, root, std::uint16_t(g.mods | lock), g.keycode,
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
    if (taken || heldThroughXInput2(g)) {
        ungrab(g);
        return false;
    }
    for (std::uint32_t window : m_topLevels)
        grabOn(window, g);
    xcb_flush(m_connection);
    return true;
}

// The window managers of the mutter line (Muffin under Cinnamon, mutter) grab their key bindings
// through XInput 2, which a core grab never meets: the core grab succeeds, yet the window manager
// takes every press first (Cinnamon's Super+D shows the desktop and the chord never fires). An
// XInput 2 grab of the same chord meets theirs and is refused; it is let go again at once. Only the
// chord as it stands is asked, without the lock keys, which every binding of a window manager holds:
// under Cinnamon, which binds nothing of the kind, the X server refuses Super+Shift+D with Num Lock or
// with Caps Lock, so asking those would take Fill All's free chord for a held one.
bool LiveHotKeyRegistrar::heldThroughXInput2(const Grab& g)
{
    if (m_xiKeyboard < 0)
        return false;
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    XISetMask(bits.data(), XI_KeyPress);
    XIEventMask mask{m_xiKeyboard, int(bits.size()), bits.data()};
    XIGrabModifiers chord{int(g.mods), 0};
    const int failed = XIGrabKeycode(
        m_display, m_xiKeyboard, g.keycode, m_root, XIGrabModeAsync, XIGrabModeAsync, False, &mask, 1, &chord);
    if (failed == 0) {
        // Ungrabbing touches this client's grabs alone: the window manager's would stay.
        XIGrabModifiers release{int(g.mods), 0};
        XIUngrabKeycode(m_display, m_xiKeyboard, g.keycode, m_root, 1, &release);
    }
    XFlush(m_display);
    return failed > 0;
}

void LiveHotKeyRegistrar::ungrab(const Grab& g)
{
    if (!g.keycode)
        return; // keycode 0 would mean every key
    // Its release may now go to another client; a later grab must not take its next press for a repeat.
    m_held.erase(g.keycode);
    for (std::uint32_t root : m_roots)
        for (std::uint16_t lock : lockVariants())
            xcb_ungrab_key(m_connection, g.keycode, root, std::uint16_t(g.mods | lock));
    for (std::uint32_t window : m_topLevels)
        ungrabOn(window, g);
    xcb_flush(m_connection);
}

std::expected<HotKeyRegistration, HotKeyError> LiveHotKeyRegistrar::registerChord(
    std::uint32_t carbonKeyCode, std::uint32_t carbonModifiers, std::function<void()> onPressed)
{
    if (!m_connection)
        return std::unexpected(HotKeyError::unavailable);
    const std::uint8_t keycode = keycodeForChordKey(carbonKeyCode);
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
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (property->window == m_root && (property->atom == m_clientListAtom || property->atom == m_windowManagerAtom)
            && !m_topLevelsPending) {
            // A window manager that starts (or is replaced) may take the Super key; a window that is
            // managed now wants the chords. Once per burst of changes.
            m_topLevelsPending = true;
            const bool newWindowManager = property->atom == m_windowManagerAtom;
            QPointer<LiveHotKeyRegistrar> self(this);
            QMetaObject::invokeMethod(
                this,
                [self, newWindowManager] {
                    if (!self)
                        return;
                    self->m_topLevelsPending = false;
                    if (newWindowManager || !self->m_superHeldElsewhere)
                        self->probeSuperHeldElsewhere();
                    self->followTopLevels();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
    if (type == XCB_FOCUS_OUT && m_superHeldElsewhere) {
        // A window manager that keeps the bare Super key grabs the keyboard while Super is down, and
        // the window with the focus hears that as a focus-out of mode Grab. The focus stays where it
        // is (a grab only borrows the keys, and a real move sends a focus-out of its own), but Qt takes
        // the window for deactivated once no focus-in follows within 400 ms: the panel, shown, would
        // hide itself when Super is held a moment before the key of its chord, or when the window
        // manager is slow to let go, and the chord would then show it again.
        return reinterpret_cast<const xcb_focus_out_event_t*>(event)->mode == XCB_NOTIFY_MODE_GRAB;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    const bool onRoot = std::ranges::find(m_roots, key->event) != m_roots.end();
    if (!onRoot && !m_topLevels.contains(key->event))
        return false;
    if (type == XCB_KEY_RELEASE) {
        // Matched by key alone: people often let go of the modifier first.
        if (m_held.erase(key->detail)) {
            m_lastRelease[key->detail] = key->time;
            // Caught on one of the program's own windows, Qt would hand it to that window.
            if (!onRoot)
                key->event = m_root;
        }
        return false;
    }
    const std::uint16_t relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | m_masks.super | m_masks.alt;
    const Grab pressed{key->detail, std::uint16_t(key->state & relevant)};
    const bool ours = std::ranges::any_of(
        m_entries, [&](const Entry& e) { return e.grab.keycode == pressed.keycode && e.grab.mods == pressed.mods; });
    if (!ours)
        return false;
    const std::uint32_t caughtOn = onRoot ? 0 : key->event;
    // A press caught on a top-level window may be caught on one of the program's own: as a press on
    // the root, Qt takes its time and hands it to no window, so the panel never sees the chord as typing.
    if (!onRoot)
        key->event = m_root;
    // A held chord auto-repeats: as further presses while it is down (detectable auto-repeat, which
    // Qt asks for), or as release-press pairs with one timestamp. Only the first press counts.
    const auto released = m_lastRelease.find(pressed.keycode);
    bool held = m_held.contains(pressed.keycode);
    if (held) {
        // A press caught on a top-level window holds the keyboard only while that window is viewable:
        // when it goes while the key is down (the panel the chord hides), the server ends the grab and
        // the release goes elsewhere. Then this press is a new one, not a repeat.
        const auto caught = m_caughtOn.find(pressed.keycode);
        if (caught != m_caughtOn.end()) {
            auto* attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, caught->second), nullptr);
            held = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
        }
    }
    const bool repeat = held || (released != m_lastRelease.end() && released->second == key->time);
    m_held.insert(pressed.keycode);
    if (caughtOn)
        m_caughtOn[pressed.keycode] = caughtOn;
    else
        m_caughtOn.erase(pressed.keycode);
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

// A new keymap may move a key or a modifier: each chord is grabbed again where it now lies. A chord that
// stays where it was keeps its grab throughout. What the old keymap had grabbed and no chord wants now is
// let go first: other programs follow the same change, and a window manager's binding (Super+E, say,
// which Dvorak puts on the key where D was) may be moving onto that very key. Such notifications come
// far more often than keymaps change; the X server sends one when another keyboard (or XTest) types its
// first key, so it arrives just as the chord that key begins is pressed.
void LiveHotKeyRegistrar::regrabAfterKeymapChange()
{
    const std::vector<Grab> before = grabsInUse();
    const std::vector<std::uint16_t> locksBefore = lockVariants();
    if (m_keymapStale) {
        // The key-symbol table is fetched again on its next use.
        xcb_key_symbols_free(m_keySymbols);
        m_keySymbols = xcb_key_symbols_alloc(m_connection);
        m_keymapStale = false;
    }
    readModifierMasks();
    const std::vector<std::uint16_t> locksNow = lockVariants();
    for (Entry& e : m_entries)
        e.grab = {keycodeForChordKey(e.carbonKeyCode), xModifiers(e.carbonModifiers)};
    const std::vector<Grab> wanted = grabsInUse();

    for (const Grab& old : before) {
        const bool keyStillWanted
            = std::ranges::any_of(wanted, [&](const Grab& g) { return g.keycode == old.keycode; });
        if (!keyStillWanted)
            m_held.erase(old.keycode);
        for (std::uint16_t lock : locksBefore) {
            const auto mods = std::uint16_t(old.mods | lock);
            const bool stillWanted = std::ranges::any_of(wanted, [&](const Grab& g) {
                return g.keycode == old.keycode && std::ranges::any_of(locksNow, [&](std::uint16_t now) {
                    return std::uint16_t(g.mods | now) == mods;
                });
            });
            if (stillWanted)
                continue;
            for (std::uint32_t root : m_roots)
                xcb_ungrab_key(m_connection, old.keycode, root, mods);
            for (std::uint32_t window : m_topLevels)
                xcb_discard_reply(
                    m_connection, xcb_ungrab_key_checked(m_connection, old.keycode, window, mods).sequence);
        }
    }
    xcb_flush(m_connection);

    const auto same = [](const Grab& a, const Grab& b) { return a.keycode == b.keycode && a.mods == b.mods; };
    bool anyTaken = false;
    for (const Grab& g : wanted) {
        const bool stays
            = locksNow == locksBefore && std::ranges::any_of(before, [&](const Grab& b) { return same(b, g); });
        if (stays || grab(g))
            continue;
        anyTaken = true;
        for (Entry& e : m_entries)
            if (same(e.grab, g))
                e.grab.keycode = 0;
    }
    // The program holding a chord's new place may be following this same change, about to let go of
    // it: asked again a few times over some seconds before the chord is given up.
    m_retries = 0;
    if (anyTaken)
        m_retryTaken.start(kRetryDelaysMs[0]);
    else
        m_retryTaken.stop();
}

void LiveHotKeyRegistrar::retryTakenChords()
{
    const auto same = [](const Grab& a, const Grab& b) { return a.keycode == b.keycode && a.mods == b.mods; };
    std::vector<Grab> stillTaken;
    for (Entry& e : m_entries) {
        if (e.grab.keycode)
            continue;
        const Grab wanted{keycodeForChordKey(e.carbonKeyCode), xModifiers(e.carbonModifiers)};
        if (!wanted.keycode || std::ranges::any_of(stillTaken, [&](const Grab& g) { return same(g, wanted); }))
            continue;
        const bool ours = std::ranges::any_of(m_entries, [&](const Entry& other) { return same(other.grab, wanted); });
        if (ours || grab(wanted))
            e.grab = wanted;
        else
            stillTaken.push_back(wanted);
    }
    if (stillTaken.empty())
        return;
    if (++m_retries < int(std::size(kRetryDelaysMs))) {
        m_retryTaken.start(kRetryDelaysMs[m_retries]);
        return;
    }
    for (const Grab& taken : stillTaken) {
        const auto it = std::ranges::find_if(m_entries, [&](const Entry& e) {
            return !e.grab.keycode
                && same(Grab{keycodeForChordKey(e.carbonKeyCode), xModifiers(e.carbonModifiers)}, taken);
        });
        if (it != m_entries.end())
            emit chordTakenElsewhere(it->carbonKeyCode, it->carbonModifiers);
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
    const KeyCode key = keycodeForChordKey(carbonKeyCode);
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

    LiveKeySender::typeChord(m_display, modifiers, key, LiveKeySender::Pacing::of(m_display));
    XFlush(m_display);
    return true;
}

} // namespace gloamer
