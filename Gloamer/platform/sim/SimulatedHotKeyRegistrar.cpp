#include "platform/sim/SimulatedHotKeyRegistrar.h"

#include <algorithm>

namespace gloamer {

SimulatedHotKeyRegistrar::SimulatedHotKeyRegistrar(QObject* parent) : HotKeyRegistrar(parent) { }

SimulatedHotKeyRegistrar::~SimulatedHotKeyRegistrar()
{
    *m_alive = false;
}

std::expected<HotKeyRegistration, HotKeyError> SimulatedHotKeyRegistrar::registerChord(
    std::uint32_t carbonKeyCode, std::uint32_t carbonModifiers, std::function<void()> onPressed)
{
    if (!m_available)
        return std::unexpected(HotKeyError::unavailable);
    if (!CarbonKeys::keysym(carbonKeyCode))
        return std::unexpected(HotKeyError::unmappedKey);
    const Chord chord{carbonKeyCode, carbonModifiers & CarbonModifier::all};
    if (m_taken.contains(chord))
        return std::unexpected(HotKeyError::alreadyTaken);

    const quint64 id = m_nextID++;
    m_live.push_back({id, chord, std::move(onPressed)});
    ++m_registrationsMade;
    std::weak_ptr<bool> alive = m_alive;
    return HotKeyRegistration([this, alive, id] {
        if (alive.expired())
            return;
        std::erase_if(m_live, [id](const Live& l) { return l.id == id; });
    });
}

bool SimulatedHotKeyRegistrar::sendChord(std::uint32_t carbonKeyCode, std::uint32_t carbonModifiers)
{
    if (!m_canSend || !CarbonKeys::keysym(carbonKeyCode))
        return false;
    m_sent.push_back({carbonKeyCode, carbonModifiers & CarbonModifier::all});
    return true;
}

std::vector<SimulatedHotKeyRegistrar::Chord> SimulatedHotKeyRegistrar::registeredChords() const
{
    std::vector<Chord> chords;
    for (const Live& l : m_live)
        chords.push_back(l.chord);
    return chords;
}

bool SimulatedHotKeyRegistrar::isRegistered(std::uint32_t keyCode, std::uint32_t modifiers) const
{
    const Chord chord{keyCode, modifiers & CarbonModifier::all};
    return std::ranges::any_of(m_live, [&](const Live& l) { return l.chord == chord; });
}

bool SimulatedHotKeyRegistrar::press(std::uint32_t keyCode, std::uint32_t modifiers)
{
    const Chord chord{keyCode, modifiers & CarbonModifier::all};
    // Collect first: a callback may release or add registrations.
    std::vector<quint64> ids;
    for (const Live& l : m_live)
        if (l.chord == chord)
            ids.push_back(l.id);
    bool delivered = false;
    for (quint64 id : ids) {
        auto it = std::ranges::find_if(m_live, [id](const Live& l) { return l.id == id; });
        if (it == m_live.end())
            continue;
        delivered = true;
        if (auto callback = it->onPressed)
            callback();
        emit chordPressed(chord.keyCode, chord.modifiers);
    }
    return delivered;
}

void SimulatedHotKeyRegistrar::setTakenByOtherClient(std::uint32_t keyCode, std::uint32_t modifiers, bool taken)
{
    const Chord chord{keyCode, modifiers & CarbonModifier::all};
    if (taken)
        m_taken.insert(chord);
    else
        m_taken.erase(chord);
}

} // namespace gloamer
