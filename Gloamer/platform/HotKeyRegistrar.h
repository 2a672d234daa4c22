#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace gloamer {

// Carbon modifier bits, the form in which chords are stored in the defaults.
namespace CarbonModifier {
inline constexpr std::uint32_t command = 0x100; // Super on X11
inline constexpr std::uint32_t shift = 0x200;
inline constexpr std::uint32_t option = 0x800; // Alt on X11
inline constexpr std::uint32_t control = 0x1000;
inline constexpr std::uint32_t all = command | shift | option | control;
} // namespace CarbonModifier

enum class HotKeyError {
    unavailable, // no display connection (offscreen platform, Wayland without XWayland)
    unmappedKey, // the key code has no key on this keyboard (or no entry in the ANSI key table)
    alreadyTaken, // another client holds the chord (BadAccess)
};

QString describe(HotKeyError error);

// One grabbed chord. Releasing it (destruction, reset or move-assignment over it) ungrabs the chord;
// a default-constructed registration holds nothing. Safe to outlive its registrar: it then does nothing.
class HotKeyRegistration {
public:
    HotKeyRegistration() = default;
    explicit HotKeyRegistration(std::function<void()> release);
    ~HotKeyRegistration();

    HotKeyRegistration(HotKeyRegistration&& other) noexcept;
    HotKeyRegistration& operator=(HotKeyRegistration&& other) noexcept;
    HotKeyRegistration(const HotKeyRegistration&) = delete;
    HotKeyRegistration& operator=(const HotKeyRegistration&) = delete;

    bool isActive() const { return static_cast<bool>(m_release); }
    void reset();

private:
    std::function<void()> m_release;
};

// System-wide key chords, given as a Carbon virtual key code (ANSI layout) and a Carbon modifier mask.
// Main thread only; `onPressed` runs on the main thread for each press of the chord, however the lock
// keys (Caps Lock, Num Lock) stand.
class HotKeyRegistrar : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~HotKeyRegistrar() override = default;

    virtual std::expected<HotKeyRegistration, HotKeyError> registerChord(
        std::uint32_t carbonKeyCode, std::uint32_t carbonModifiers, std::function<void()> onPressed)
        = 0;

    // Sends the chord to the focused application as if typed (the magic-paste pass-through). The caller
    // releases its own registration of the chord first, or the synthetic press is caught again.
    // False when nothing could be sent.
    virtual bool sendChord(std::uint32_t carbonKeyCode, std::uint32_t carbonModifiers) = 0;

signals:
    // Every registered chord press, after its callback ran.
    void chordPressed(std::uint32_t carbonKeyCode, std::uint32_t carbonModifiers);
    // A chord registered earlier that could not be grabbed again after a keymap change: another client
    // holds it now, and it does nothing until released there.
    void chordTakenElsewhere(std::uint32_t carbonKeyCode, std::uint32_t carbonModifiers);
};

} // namespace gloamer

class QKeyEvent;

namespace gloamer {
class KeyboardLayouts;
}

// The program's one mapping from a pressed key to a Carbon key code: the router of the panel, the
// shortcut recorder and the island all go through it, so a key means the same everywhere.
//
// Carbon codes name physical positions on the ANSI keyboard; X11 shortcuts go by the symbol a key
// carries. The code of a key is therefore the code of its unshifted keysym: on AZERTY the key labelled Z
// gives the code of Z (6), wherever it sits. Only the 73 keys of the table have a code.
namespace gloamer::CarbonKeys {

// The X keysym of the key that a Carbon virtual key code names on the ANSI layout (letters as their
// lower-case keysym). nullopt for a code outside the table.
std::optional<std::uint32_t> keysym(std::uint32_t carbonKeyCode);

// The XKB name of the place the code's key has on a US keyboard ("AC03" for D), for keymaps that
// carry the key's symbol nowhere (a Russian layout alone). nullopt for the named keys (Return, F1...),
// which every keymap has, and for a code outside the table.
std::optional<std::string_view> usKeyName(std::uint32_t carbonKeyCode);

// The Carbon code of a keysym of the table; an upper-case Latin letter counts as its lower-case one.
std::optional<std::uint32_t> keyCode(std::uint32_t keysym);

// The rule over a key's layouts: `unshifted` holds the key's level-0 keysym in each of its layouts
// (KeyboardLayouts::unshiftedKeysyms), `activeGroup` the layout in use. The active layout's keysym
// decides when it is in the table; otherwise the first layout whose keysym is in the table does (so
// Ctrl and the key that carries Z in the user's Latin layout undo while a Cyrillic layout is active).
// A group past the key's own layouts wraps round, as X itself does for such keys.
std::optional<std::uint32_t> keyCodeForLayouts(std::span<const std::uint32_t> unshifted, std::uint32_t activeGroup);

// The code of an X key event: its key code and its X state, whose bits 13 and 14 name the group.
std::optional<std::uint32_t> keyCodeOfX11(const KeyboardLayouts& layouts, std::uint32_t xKeycode, std::uint32_t xState);
// The same for an XInput2 raw key event, which carries no state: the layout active now decides.
std::optional<std::uint32_t> keyCodeOfRawX11(const KeyboardLayouts& layouts, std::uint32_t xKeycode);

// The code of a Qt key as an event without a native key code carries it (events made by tests): the
// unshifted keys of the table by their Qt key. Keypad keys (Qt::KeypadModifier, Qt::Key_Enter) have no
// code: Carbon gives the keypad codes of its own, and Ctrl+Return must never be keypad Enter.
std::optional<std::uint32_t> keyCodeOfQtKey(int qtKey, bool keypad = false);

// The code of a key event. An event from the X server (a native key code) goes through the layouts;
// one without a native code, or without layouts to read, or whose key the layouts do not know, by its
// Qt key.
std::optional<std::uint32_t> keyCodeOf(const QKeyEvent& event, const KeyboardLayouts* layouts);

} // namespace gloamer::CarbonKeys
