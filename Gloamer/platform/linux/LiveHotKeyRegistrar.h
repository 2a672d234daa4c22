#pragma once

#include "platform/HotKeyRegistrar.h"

#include <QAbstractNativeEventFilter>
#include <QTimer>

#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

typedef struct _XDisplay Display;
struct xcb_connection_t;
struct _XCBKeySymbols;

namespace gloamer {

// Global hot keys through XGrabKey on the root windows (one per X screen) of Qt's own X connection. Each chord is grabbed
// with every Caps Lock / Num Lock combination, so it works whichever lock keys are on; presses arrive
// through a native event filter and their callbacks run on the next turn of the event loop. Without an
// X11 connection (offscreen, Wayland) every registration fails with `unavailable`.
class LiveHotKeyRegistrar : public HotKeyRegistrar, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit LiveHotKeyRegistrar(QObject* parent = nullptr);
    ~LiveHotKeyRegistrar() override;

    std::expected<HotKeyRegistration, HotKeyError> registerChord(
        std::uint32_t carbonKeyCode, std::uint32_t carbonModifiers, std::function<void()> onPressed) override;
    bool sendChord(std::uint32_t carbonKeyCode, std::uint32_t carbonModifiers) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    bool isAvailable() const { return m_connection != nullptr; }
    // Whether another client (the window manager) holds the bare Super key, so that chords are grabbed
    // on every top-level window as well as on the root.
    bool grabsTopLevels() const { return m_superHeldElsewhere; }

private:
    struct ModifierMasks {
        std::uint16_t super = 0;
        std::uint16_t alt = 0;
        std::uint16_t numLock = 0;
    };
    struct Grab {
        std::uint8_t keycode = 0;
        std::uint16_t mods = 0; // X modifier mask without the lock keys
    };
    struct Entry {
        quint64 id;
        Grab grab;
        std::uint32_t carbonKeyCode;
        std::uint32_t carbonModifiers;
        std::function<void()> onPressed;
    };

    void readModifierMasks();
    void probeSuperHeldElsewhere();
    void followTopLevels();
    void placePointerFloor();
    std::vector<Grab> grabsInUse() const;
    void grabOn(std::uint32_t window, const Grab& g);
    void ungrabOn(std::uint32_t window, const Grab& g);
    std::uint16_t xModifiers(std::uint32_t carbonModifiers) const;
    std::vector<std::uint16_t> lockVariants() const;
    bool grab(const Grab& g); // false when another client holds any variant
    bool heldThroughXInput2(const Grab& g);
    void ungrab(const Grab& g);
    void release(quint64 id);
    void dispatch(const Grab& g);
    void regrabAfterKeymapChange();
    void retryTakenChords();
    std::uint8_t keycodeFor(std::uint32_t keysym) const;
    // The key of a chord: the one carrying its symbol, else the one at its place on a US keyboard.
    std::uint8_t keycodeForChordKey(std::uint32_t carbonKeyCode) const;
    std::uint8_t keycodeOfPlace(std::string_view xkbKeyName) const;

    Display* m_display = nullptr;
    xcb_connection_t* m_connection = nullptr;
    _XCBKeySymbols* m_keySymbols = nullptr;
    std::uint8_t m_xkbEventBase = 0;
    bool m_keymapStale = false;
    bool m_regrabPending = false;
    std::set<std::uint8_t> m_held; // keycodes of chords down now
    std::map<std::uint8_t, std::uint32_t> m_caughtOn; // keycode -> top-level window its press was caught on
    std::map<std::uint8_t, std::uint32_t> m_lastRelease; // keycode -> server time of its release
    std::uint32_t m_root = 0; // the default screen's, which carries the probes and the top-level windows
    std::vector<std::uint32_t> m_roots; // every screen's, each carrying every chord
    int m_xiKeyboard = -1; // the master keyboard's XInput 2 device, -1 when there is none
    std::uint32_t m_clientListAtom = 0;
    std::uint32_t m_windowManagerAtom = 0;
    bool m_superHeldElsewhere = false;
    bool m_topLevelsPending = false;
    // The root's children that carry every chord's grab too, while m_superHeldElsewhere.
    std::set<std::uint32_t> m_topLevels;
    std::uint32_t m_pointerFloor = 0; // see placePointerFloor()
    ModifierMasks m_masks;
    std::vector<Entry> m_entries;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    quint64 m_nextID = 1;
    // After a keymap change, a chord whose new place another program holds is asked for again after
    // each of these waits before it is reported taken.
    static constexpr int kRetryDelaysMs[] = {100, 250, 500, 1000, 2000};
    QTimer m_retryTaken;
    int m_retries = 0;
};

} // namespace gloamer
