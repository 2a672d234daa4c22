#include "app/PasswordManagerWatch.h"

#include "platform/ApplicationDirectory.h"
#include "rules/PasswordManagers.h"
#include "stores/SettingsStore.h"

namespace gloamer {

PasswordManagerWatch::PasswordManagerWatch(
    const ApplicationDirectory& directory, SettingsStore& settings, Scheduler& scheduler)
    : m_directory(directory), m_settings(settings), m_scheduler(scheduler)
{
    m_directory.watchEntries([this] { m_pending = m_scheduler.runAfter(settleTime, [this] { readEntries(); }); });
    m_pending = m_scheduler.runAfter(Scheduler::Duration::zero(), [this] { readEntries(); });
}

PasswordManagerWatch::~PasswordManagerWatch()
{
    m_directory.watchEntries({});
}

void PasswordManagerWatch::readEntries()
{
    m_settings.setInstalledPasswordManagers(PasswordManagers::installed(m_directory.entries()));
}

} // namespace gloamer
