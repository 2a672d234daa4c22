#include "services/AppUpdater.h"

#include "core/DebugLog.h"

#include <QPointer>

namespace gloamer {

AppUpdater::AppUpdater(UpdaterPolicy::Decision decision, std::unique_ptr<UpdateDriver> driver, Scheduler* scheduler,
    UpdateInstaller::SnapshotSupplier snapshot, QObject* parent)
    : QObject(parent), m_decision(std::move(decision))
{
    if (!std::holds_alternative<UpdaterPolicy::Enabled>(m_decision) || !driver || !scheduler)
        return;
    m_driver = std::move(driver);
    m_installer = std::make_unique<UpdateInstaller>(*scheduler, std::move(snapshot));
    QPointer<AppUpdater> self(this);
    m_driver->setEvents({
        .onReminder =
            [self](UpdateReminder reminder) {
                if (self)
                    self->setReminder(reminder);
            },
        .onUpdateReady =
            [self](std::function<void()> install) {
                if (self && self->m_installer)
                    self->m_installer->updateReady(std::move(install));
            },
    });
}

AppUpdater::~AppUpdater() = default;

std::unique_ptr<AppUpdater> AppUpdater::live(
    bool isRunningTests, Scheduler& scheduler, UpdateInstaller::SnapshotSupplier snapshot)
{
    // Developer mode does not stop updates.
    auto decision = UpdaterPolicy::decide(UpdaterPolicy::buildInfo(), isRunningTests, false);
    return std::make_unique<AppUpdater>(std::move(decision), nullptr, &scheduler, std::move(snapshot));
}

std::unique_ptr<AppUpdater> AppUpdater::disabled(UpdaterPolicy::Reason reason)
{
    return std::make_unique<AppUpdater>(reason, nullptr, nullptr, nullptr);
}

void AppUpdater::start()
{
    DebugLog::shared().info("updater", [&] { return UpdaterPolicy::logDescription(m_decision); });
    if (m_driver && !m_started) {
        m_started = true;
        m_driver->start();
    }
}

bool AppUpdater::canCheckForUpdates() const
{
    return m_driver && m_driver->canCheckForUpdates();
}

void AppUpdater::checkForUpdates()
{
    if (m_driver)
        m_driver->checkForUpdates();
}

bool AppUpdater::automaticallyChecksForUpdates() const
{
    return m_driver && m_driver->automaticallyChecksForUpdates();
}

void AppUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    if (m_driver)
        m_driver->setAutomaticallyChecksForUpdates(on);
}

bool AppUpdater::automaticallyDownloadsUpdates() const
{
    return m_driver && m_driver->automaticallyDownloadsUpdates();
}

void AppUpdater::setReminder(UpdateReminder reminder)
{
    if (m_reminder == reminder)
        return;
    m_reminder = reminder;
    emit reminderChanged(reminder);
}

void UpdatesForwarder::setAutomaticInstalls(bool on) const
{
    if (updater.m_driver)
        updater.m_driver->setAutomaticallyDownloadsUpdates(on);
    if (!on && updater.m_installer)
        updater.m_installer->cancel();
}

} // namespace gloamer
