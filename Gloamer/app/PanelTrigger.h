#pragma once

#include <QString>

namespace gloamer {

// Why the clipboard panel is asked to show. Log lines print the case name.
enum class PanelTrigger { hotkey, menu, reopen, launch, moduleActivation };

inline QString panelTriggerName(PanelTrigger trigger)
{
    switch (trigger) {
    case PanelTrigger::hotkey:
        return QStringLiteral("hotkey");
    case PanelTrigger::menu:
        return QStringLiteral("menu");
    case PanelTrigger::reopen:
        return QStringLiteral("reopen");
    case PanelTrigger::launch:
        return QStringLiteral("launch");
    case PanelTrigger::moduleActivation:
        return QStringLiteral("moduleActivation");
    }
    return {};
}

} // namespace gloamer
