#pragma once

#include "model/ModuleID.h"
#include "settings/SettingsPane.h"

#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace gloamer {

class SuiteContext;

// One entry a module adds to the tray menu. The menu shows `title` and runs `action`; `key` is kept
// for the menu's key equivalent but not applied.
struct SuiteMenuItem {
    QUuid id;
    QString title;
    std::optional<QChar> key;
    std::function<void()> action;
};

class SuiteModule;

// Groups the panes of the given modules (in order) into sections; a module without visible panes
// gets none.
std::vector<SettingsPaneSection> settingsSections(const std::vector<SuiteModule*>& activeModules);

// A module of the suite: something the registry switches on and off by its setting. Main thread only.
class SuiteModule {
public:
    virtual ~SuiteModule() = default;

    virtual ModuleID id() const = 0;
    virtual bool isActive() const = 0;
    // Starts everything the module does; an error (its description) leaves the module inactive.
    virtual std::expected<void, QString> activate(SuiteContext& context) = 0;
    // Stops everything `activate` started.
    virtual void deactivate() = 0;
    virtual std::vector<SuiteMenuItem> menuItems() = 0;
    virtual std::vector<SettingsPane> settingsPanes() const = 0;
};

} // namespace gloamer
