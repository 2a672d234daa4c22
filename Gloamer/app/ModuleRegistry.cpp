#include "app/ModuleRegistry.h"

#include "app/SuiteContext.h"
#include "core/DebugLog.h"
#include "stores/SettingsStore.h"

namespace gloamer {

ModuleRegistry::ModuleRegistry(SuiteContext& context, SettingsStore& settings, QObject* parent)
    : QObject(parent), m_context(context), m_settings(settings)
{
}

ModuleRegistry::~ModuleRegistry() = default;

void ModuleRegistry::append(SuiteModule& module)
{
    m_modules.push_back(&module);
}

std::vector<SuiteModule*> ModuleRegistry::activeModules() const
{
    std::vector<SuiteModule*> active;
    for (SuiteModule* module : m_modules)
        if (module->isActive())
            active.push_back(module);
    return active;
}

void ModuleRegistry::startObserving()
{
    if (m_observing)
        return;
    m_observing = true;
    // The switch itself is written to the defaults before the revision moves, so reconciling on the
    // revision signal reads the new state. Connected with `this` as context: gone with the registry.
    m_observation = connect(&m_settings, &SettingsStore::moduleToggleRevisionChanged, this, [this] { reconcile(); });
}

void ModuleRegistry::reconcile()
{
    auto& log = DebugLog::shared();
    for (SuiteModule* module : m_modules) {
        const ModuleID id = module->id();
        const QString name = storedName(id);
        const bool wanted = m_settings.isModuleEnabled(id);
        if (wanted && !module->isActive()) {
            log.info(QStringLiteral("module"), [&] { return QStringLiteral("activate ") + name; });
            if (auto result = module->activate(m_context); !result)
                log.error(QStringLiteral("module"), QStringLiteral("activate %1 failed: %2").arg(name, result.error()));
        } else if (!wanted && module->isActive()) {
            log.info(QStringLiteral("module"), [&] { return QStringLiteral("deactivate ") + name; });
            module->deactivate();
        }
    }
}

std::vector<SettingsPaneSection> settingsSections(const std::vector<SuiteModule*>& activeModules)
{
    std::vector<SettingsPaneSection> sections;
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
