#pragma once

#include "platform/KeySender.h"

#include <QTimer>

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

    _XDisplay* m_display = nullptr;
    bool m_ownsDisplay = false;
    bool m_hasXTest = false;
    std::vector<Borrowed> m_borrowed;
    QTimer m_giveBack;
};

} // namespace gloamer
