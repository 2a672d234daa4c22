#include "platform/sim/SimulatedKeySender.h"

namespace gloamer {

SimulatedKeySender::SimulatedKeySender(std::function<qint64()> clock) : m_clock(std::move(clock)) { }

KeySendResult SimulatedKeySender::send(const SyntheticChord& chord)
{
    if (!m_available)
        return KeySendResult::Unavailable;
    releaseHeldModifiers();
    if (m_failures > 0) {
        --m_failures;
        releaseHeldModifiers();
        return KeySendResult::Failed;
    }
    m_events.push_back({Event::Kind::chord, chord, stamp()});
    return KeySendResult::Sent;
}

void SimulatedKeySender::releaseHeldModifiers()
{
    m_events.push_back({Event::Kind::releaseModifiers, {}, stamp()});
}

QList<SyntheticChord> SimulatedKeySender::chords() const
{
    QList<SyntheticChord> list;
    for (const auto& event : m_events) {
        if (event.kind == Event::Kind::chord)
            list << event.chord;
    }
    return list;
}

} // namespace gloamer
