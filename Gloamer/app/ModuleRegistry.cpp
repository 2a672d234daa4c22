#include "app/ModuleRegistry.h"

#include "app/SuiteContext.h"
#include "core/DebugLog.h"
#include "stores/SettingsStore.h"

namespace gloamer {

ModuleRegistry::ModuleRegistry(SuiteContext& context, SettingsStore& settings, QObject* parent)
    : QObject(parent)
    , context_(context)
    , settings_(settings)
{
}

ModuleRegistry::~ModuleRegistry() = default;

void ModuleRegistry::append(SuiteModule& module)
{
    modules_.push_back(&module);
}

std::vector<SuiteModule*> ModuleRegistry::activeModules() const
{
    std::vector<SuiteModule*> active;
    for (SuiteModule* module : modules_)
        if (module->isActive())
            active.push_back(module);
    return active;
}

void ModuleRegistry::startObserving()
{
    if (observing_)
        return;
    observing_ = true;
    // The switch itself is written to the defaults before the revision moves, so reconciling on the
    // revision signal reads the new state. Connected with `this` as context: gone with the registry.
    observation_ = connect(&settings_, &SettingsStore::moduleToggleRevisionChanged, this,
                           [this] { reconcile(); });
}

void ModuleRegistry::reconcile()
{
    auto& log = DebugLog::shared();
    for (SuiteModule* module : modules_) {
        const ModuleID id = module->id();
        const QString name = storedName(id);
        const bool wanted = settings_.isModuleEnabled(id);
        if (wanted && !module->isActive()) {
            log.info(QStringLiteral("module"), [&] { return QStringLiteral("activate ") + name; });
            if (auto result = module->activate(context_); !result)
                log.error(QStringLiteral("module"),
                          QStringLiteral("activate %1 failed: %2").arg(name, result.error()));
        } else if (!wanted && module->isActive()) {
            log.info(QStringLiteral("module"), [&] { return QStringLiteral("deactivate ") + name; });
            module->deactivate();
        }
    }
}

std::vector<SettingsSection> settingsSections(const std::vector<SuiteModule*>& activeModules)
{
    std::vector<SettingsSection> sections;
    for (SuiteModule* module : activeModules) {
        std::vector<SettingsPane> panes;
        for (auto& pane : module->settingsPanes())
            if (!pane.hidden)
                panes.push_back(std::move(pane));
        if (panes.empty())
            continue;
        sections.push_back({QString(sectionHeader(module->id())), std::move(panes)});
    }
    return sections;
}

} // namespace gloamer
