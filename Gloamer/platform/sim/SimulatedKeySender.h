#pragma once

#include "platform/KeySender.h"

#include <QList>

#include <functional>

namespace gloamer {

// Records synthetic input instead of sending it. `clock` (optional) stamps each event, so a test over
// a simulated scheduler can check the waits between chords.
class SimulatedKeySender final : public KeySender {
public:
    struct Event {
        enum class Kind { chord, releaseModifiers };
        Kind kind = Kind::chord;
        SyntheticChord chord;
        qint64 atMs = 0;
        bool operator==(const Event&) const = default;
    };

    explicit SimulatedKeySender(std::function<qint64()> clock = {});

    bool isAvailable() const override { return m_available; }
    KeySendResult send(const SyntheticChord& chord) override;
    void releaseHeldModifiers() override;
    bool isAnyKeyDown() const override { return m_keysDown; }

    void setAvailable(bool available) { m_available = available; }
    // The user holds keys (a hot key's chord, say) until told otherwise.
    void setKeysDown(bool down) { m_keysDown = down; }
    // The next `count` sends fail (after releasing modifiers again, as the live form does).
    void failNextSends(int count) { m_failures = count; }

    const QList<Event>& events() const { return m_events; }
    QList<SyntheticChord> chords() const;
    void clearEvents() { m_events.clear(); }

private:
    qint64 stamp() const { return m_clock ? m_clock() : 0; }

    std::function<qint64()> m_clock;
    bool m_available = true;
    bool m_keysDown = false;
    int m_failures = 0;
    QList<Event> m_events;
};

} // namespace gloamer
