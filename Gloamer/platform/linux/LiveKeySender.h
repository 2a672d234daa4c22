#pragma once

#include "platform/KeySender.h"

struct _XDisplay;

namespace gloamer {

// Synthetic keys through XTest on the application's own X connection (or a connection of its own
// when Qt runs without X11). Chords go to whichever window has the input focus.
class LiveKeySender final : public KeySender {
public:
    LiveKeySender();
    ~LiveKeySender() override;
    LiveKeySender(const LiveKeySender&) = delete;
    LiveKeySender& operator=(const LiveKeySender&) = delete;

    bool isAvailable() const override;
    KeySendResult send(const SyntheticChord& chord) override;
    void releaseHeldModifiers() override;
    bool isAnyKeyDown() const override;

private:
    _XDisplay* m_display = nullptr;
    bool m_ownsDisplay = false;
    bool m_hasXTest = false;
};

} // namespace gloamer
