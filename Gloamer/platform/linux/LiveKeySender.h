#pragma once

#include "platform/KeySender.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

struct _XDisplay;

namespace gloamer {

// Synthetic keys through XTest on the application's own X connection (or a connection of its own
// when Qt runs without X11). Chords go to whichever window has the input focus. A key whose symbol the
// keymap lacks (V under a Russian layout alone) is sent on a spare key code bound to that symbol for a
// few seconds and then left empty again.
class LiveKeySender final : public KeySender {
public:
    LiveKeySender();
    ~LiveKeySender() override;
    LiveKeySender(const LiveKeySender&) = delete;
    LiveKeySender& operator=(const LiveKeySender&) = delete;

    bool isAvailable() const override;
    KeySendResult send(const SyntheticChord& chord) override;
    KeySendResult sendUnlessKeysHeld(const SyntheticChord& chord) override;
    void releaseHeldModifiers() override;
    bool isAnyKeyDown() const override;

    // How long a borrowed key code keeps its symbol after the last chord sent on it.
    static constexpr int kBorrowHoldMs = 3000;

    // How the X server's AccessX filters (the desktop's accessibility keyboard settings) want
    // synthetic keys typed to let them through: with Slow Keys each key must stay down longer than
    // its delay before the next key or its release; with Bounce Keys a key pressed again within the
    // debounce delay after the last release is dropped; with Sticky Keys a modifier held down while
    // another key goes down switches Sticky Keys off (where the desktop asks for that, as GNOME's
    // default does), while one pressed and let go alone stays on for the next key. Zero (false) for a
    // filter that is off.
    struct Pacing {
        unsigned long holdMs = 0; // each press before the next key goes down or the key goes up
        unsigned long debounceMs = 0;
        bool latchModifiers = false;
        static Pacing of(_XDisplay* display);
    };
    // Types the modifiers and the key, as `pacing` wants.
    // `afterFirstPress` runs once the first press is queued. False when a request failed.
    static bool typeChord(_XDisplay* display, const std::vector<unsigned char>& modifiers, unsigned char key,
        const Pacing& pacing, const std::function<void()>& afterFirstPress = {});

    // Whether a sender of this process holds the key code borrowed now. The hot keys pass such key codes
    // over: a chord that followed its letter there would sit on a key nobody can press.
    static bool isBorrowed(unsigned char keycode);

private:
    struct Borrowed {
        unsigned char keycode;
        unsigned long keysym;
    };

    KeySendResult sendChord(const SyntheticChord& chord, bool unlessKeysHeld);
    unsigned char keycodeOf(unsigned long keysym);
    void giveBack();
    void waitOutBounceKeys(const Pacing& pacing);

    _XDisplay* m_display = nullptr;
    bool m_ownsDisplay = false;
    bool m_hasXTest = false;
    std::vector<Borrowed> m_borrowed;
    QTimer m_giveBack;
    // When this sender's last synthetic release was sent, for Bounce Keys.
    std::optional<std::chrono::steady_clock::time_point> m_lastRelease;
};

} // namespace gloamer
