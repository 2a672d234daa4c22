#include "platform/GlobalKeyMonitor.h"

namespace gloamer {

GlobalKeyMonitor::~GlobalKeyMonitor() = default;

bool GlobalKeyMonitor::retainPresses()
{
    if (m_pressHolders == 0 && !setPressesWanted(true))
        return false;
    ++m_pressHolders;
    return true;
}

void GlobalKeyMonitor::releasePresses()
{
    if (m_pressHolders == 0)
        return;
    if (--m_pressHolders == 0)
        setPressesWanted(false);
}

} // namespace gloamer
