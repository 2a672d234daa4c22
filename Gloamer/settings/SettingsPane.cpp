#include "settings/SettingsPane.h"

namespace gloamer::SettingsNavigationRules {

std::vector<const SettingsPane*> flatten(const std::vector<SettingsPane>& leading,
    const std::vector<SettingsPaneSection>& sections, const std::vector<SettingsPane>& trailing)
{
    std::vector<const SettingsPane*> panes;
    for (const SettingsPane& pane : leading)
        panes.push_back(&pane);
    for (const SettingsPaneSection& section : sections)
        for (const SettingsPane& pane : section.panes)
            panes.push_back(&pane);
    for (const SettingsPane& pane : trailing)
        panes.push_back(&pane);
    return panes;
}

const SettingsPane* shownPane(const std::vector<const SettingsPane*>& panes, const QString& selection)
{
    for (const SettingsPane* pane : panes)
        if (pane->id == selection)
            return pane;
    return panes.empty() ? nullptr : panes.front();
}

} // namespace gloamer::SettingsNavigationRules
