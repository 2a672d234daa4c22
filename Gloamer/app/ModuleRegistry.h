#pragma once

#include "app/SuiteModule.h"

#include <QMetaObject>
#include <QObject>

#include <vector>

namespace gloamer {

class SettingsStore;
class SuiteContext;

// The suite's modules and the switches that turn them on and off. `reconcile()` brings each module
// into the state its "module.<id>.enabled" setting asks for; once observing, every later change of
// the settings' module-toggle revision reconciles again. Main thread only.
class ModuleRegistry : public QObject {
    Q_OBJECT
public:
    ModuleRegistry(SuiteContext& context, SettingsStore& settings, QObject* parent = nullptr);
    ~ModuleRegistry() override;

    // The modules in registration order; not owned (the application delegate owns them).
    const std::vector<SuiteModule*>& modules() const { return m_modules; }
    void append(SuiteModule& module);
    // The modules that are active now, in registration order.
    std::vector<SuiteModule*> activeModules() const;

    // Follows later changes of the module switches. Calling it again does nothing.
    void startObserving();
    bool isObserving() const { return m_observing; }

    void reconcile();

private:
    SuiteContext& m_context;
    SettingsStore& m_settings;
    std::vector<SuiteModule*> m_modules;
    QMetaObject::Connection m_observation;
    bool m_observing = false;
};

} // namespace gloamer
