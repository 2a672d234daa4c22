#pragma once

#include "app/SlidingPanelPresenter.h"

#include <QRectF>

#include <functional>

class QWidget;

namespace gloamer {

class ClipStore;
class FolderStore;
class HotKeyManager;
class PanelActions;
class SemanticRoleStore;
class SettingsStore;
class SuggestionStore;
class TagStore;

// What a module may use while it is active: the long-lived stores and a few services of the shell.
// Built once by the application delegate, which outlives every module. The callbacks hold the delegate
// weakly and answer false (or do nothing) once it is gone; an empty callback is a service the
// application does not have, and callers treat it the same way.
class SuiteContext {
public:
    using Animate = SlidingPanelPresenter::Animate;

    SettingsStore& settings;
    HotKeyManager& hotKeys;
    ClipStore& store;
    TagStore& tagStore;
    FolderStore& folderStore;

    std::function<void(QWidget&)> hostWindow;
    std::function<bool()> isSettingsShown;
    std::function<void()> hideSettings;
    Animate animate;
    std::function<bool()> isOnboardingShown;
    std::function<bool()> requestOnboarding;
    // What the clipboard panel may ask of the application; null: nothing.
    PanelActions* panelActions = nullptr;
    // The values learned per field and per kind of field; null: nothing is offered or learned.
    SuggestionStore* suggestionStore = nullptr;
    SemanticRoleStore* roleStore = nullptr;

    bool settingsShown() const { return isSettingsShown && isSettingsShown(); }
    bool onboardingShown() const { return isOnboardingShown && isOnboardingShown(); }
};

} // namespace gloamer
