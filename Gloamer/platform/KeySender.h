#pragma once

#include <QFlags>
#include <QString>

#include <cstdint>

namespace gloamer {

// Synthetic keyboard input into whichever window has focus. On X11: XTest.
enum class ChordModifier : std::uint8_t {
    None = 0,
    Control = 1 << 0,
    Shift = 1 << 1,
    Alt = 1 << 2,
    Super = 1 << 3,
};
Q_DECLARE_FLAGS(ChordModifiers, ChordModifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(ChordModifiers)

// One key press with modifiers, named by X keysym (XK_v = 0x76, XK_a = 0x61).
struct SyntheticChord {
    std::uint32_t keysym = 0;
    ChordModifiers modifiers;

    bool operator==(const SyntheticChord&) const = default;

    // Ctrl+V, or Ctrl+Shift+V for terminal emulators (where Ctrl+V is a literal-next key).
    static SyntheticChord paste(bool intoTerminal = false);
    // Shift+Insert: xterm's paste, which inserts the primary selection.
    static SyntheticChord insertSelection();
    // Ctrl+A.
    static SyntheticChord selectAll();
    // Ctrl+Z.
    static SyntheticChord undo();
};

enum class KeySendResult {
    Sent,
    Unavailable, // no display connection or no XTest extension
    Failed, // the server refused an event; modifiers were released again
    KeysHeld, // sendUnlessKeysHeld only: a key was down, so nothing was sent
};

class KeySender {
public:
    virtual ~KeySender() = default;

    virtual bool isAvailable() const = 0;

    // Releases every modifier the user still holds (a hot key's Shift, say), presses the chord's
    // modifiers and key, releases them, and flushes. On every failure path the modifiers are released
    // again so no key is left stuck down.
    virtual KeySendResult send(const SyntheticChord& chord) = 0;

    // Sends the chord only while no key at all is down, releasing nothing: a key the user presses
    // just as the chord goes would join it, or be turned by the release into another key of its own.
    // The look at the keys and the chord are one step for every other client of the display.
    virtual KeySendResult sendUnlessKeysHeld(const SyntheticChord& chord)
    {
        return isAnyKeyDown() ? KeySendResult::KeysHeld : send(chord);
    }

    // Releases every modifier key currently down, real or synthetic.
    virtual void releaseHeldModifiers() = 0;

    // Whether any key, modifiers included, is down now, real or synthetic. While the key of a hot key
    // is held, its grab holds the keyboard and keys sent meanwhile come back to the program.
    virtual bool isAnyKeyDown() const = 0;
};

QString describe(const SyntheticChord& chord);

} // namespace gloamer
