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

void SimulatedAppearance::setColorScheme(ColorScheme scheme)
{
    auto next = m_state;
    next.colorScheme = scheme;
    setState(next);
}

void SimulatedAppearance::setIncreasedContrast(bool on)
{
    auto next = m_state;
    next.increasedContrast = on;
    setState(next);
}

void SimulatedAppearance::setReduceTransparency(bool on)
{
    auto next = m_state;
    next.reduceTransparency = on;
    setState(next);
}

void SimulatedAppearance::setReduceMotion(bool on)
{
    auto next = m_state;
    next.reduceMotion = on;
    setState(next);
}

} // namespace gloamer
