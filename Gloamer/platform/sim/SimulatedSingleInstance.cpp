#include "platform/sim/SimulatedSingleInstance.h"

namespace gloamer {

SimulatedSingleInstance::SimulatedSingleInstance(InstanceClaim outcome, QObject* parent)
    : SingleInstance(parent), m_outcome(outcome)
{
}

InstanceClaim SimulatedSingleInstance::claim()
{
    ++m_claims;
    m_isPrimary = m_outcome == InstanceClaim::primary;
    return m_outcome;
}

bool SimulatedSingleInstance::simulateSecondLaunch()
{
    if (!m_isPrimary)
        return false;
    emit reopenRequested();
    return true;
}

} // namespace gloamer
