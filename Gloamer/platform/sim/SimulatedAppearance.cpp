#include "platform/sim/SimulatedAppearance.h"

namespace gloamer {

SimulatedAppearance::SimulatedAppearance(AppearanceState initial, QObject* parent)
    : Appearance(parent), m_state(initial)
{
}

void SimulatedAppearance::setState(const AppearanceState& state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit changed(m_state);
}

template <class T> void SimulatedAppearance::setField(T AppearanceState::*field, T value)
{
    auto next = m_state;
    next.*field = value;
    setState(next);
}

void SimulatedAppearance::setColorScheme(ColorScheme scheme)
{
    setField(&AppearanceState::colorScheme, scheme);
}

void SimulatedAppearance::setIncreasedContrast(bool on)
{
    setField(&AppearanceState::increasedContrast, on);
}

void SimulatedAppearance::setReduceTransparency(bool on)
{
    setField(&AppearanceState::reduceTransparency, on);
}

void SimulatedAppearance::setReduceMotion(bool on)
{
    setField(&AppearanceState::reduceMotion, on);
}

} // namespace gloamer
