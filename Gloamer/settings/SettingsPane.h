#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace gloamer {

struct SettingsEnvironment;
struct SettingsSubpage;

// What a pane or sub-page is handed when its view is built: the window's environment and the opener
// of sub-pages over the pane.
struct SettingsPaneContext {
    const SettingsEnvironment& environment;
    std::function<void(const SettingsSubpage&)> openSubpage;
};

// One pane of the settings window. `makeContent` builds a new view on every call; empty for a pane
// without a view.
struct SettingsPane {
    QString id;
    QString title;
    QString icon; // the symbol's name ("clock")
    bool hidden = false;
    std::function<QWidget*(const SettingsPaneContext&)> makeContent;
};

// A sidebar section: a module's header and its visible panes.
struct SettingsPaneSection {
    QString header;
    std::vector<SettingsPane> panes;
};

// A page opened over a pane (Tags, Remembered values, Dismissed fields).
struct SettingsSubpage {
    QString id;
    QString title;
    std::function<QWidget*(const SettingsPaneContext&)> makeContent;
};

// The window's whole navigation: the pane chosen last and the sub-page shown over it.
struct SettingsNavigation {
    QString selection = QStringLiteral("general");
    std::optional<SettingsSubpage> subpage;
};

namespace SettingsNavigationRules {

// The flat list: leading panes, every section's panes, trailing panes.
std::vector<const SettingsPane*> flatten(const std::vector<SettingsPane>& leading,
    const std::vector<SettingsPaneSection>& sections, const std::vector<SettingsPane>& trailing);
// The pane whose id is the selection, else the first pane; null for an empty list. A stale selection
// shows (and highlights) the first pane and stays in the navigation, so the pane returns with its module.
const SettingsPane* shownPane(const std::vector<const SettingsPane*>& panes, const QString& selection);

} // namespace SettingsNavigationRules

} // namespace gloamer
