#include "services/AppUpdater.h"

#include "core/DebugLog.h"

#include <QPointer>

namespace gloamer {

AppUpdater::AppUpdater(UpdaterPolicy::Decision decision, std::unique_ptr<UpdateDriver> driver, Scheduler* scheduler,
                       UpdateInstaller::SnapshotSupplier snapshot, QObject* parent)
    : QObject(parent), decision_(std::move(decision))
{
    if (!std::holds_alternative<UpdaterPolicy::Enabled>(decision_) || !driver || !scheduler)
        return;
    driver_ = std::move(driver);
    installer_ = std::make_unique<UpdateInstaller>(*scheduler, std::move(snapshot));
    QPointer<AppUpdater> self(this);
    driver_->setEvents({
        .onReminder = [self](UpdateReminder reminder) {
            if (self)
                self->setReminder(reminder);
        },
        .onUpdateReady = [self](std::function<void()> install) {
            if (self && self->installer_)
                self->installer_->updateReady(std::move(install));
        },
    });
}

AppUpdater::~AppUpdater() = default;

std::unique_ptr<AppUpdater> AppUpdater::live(bool isRunningTests, Scheduler& scheduler,
                                             UpdateInstaller::SnapshotSupplier snapshot)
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
    DebugLog::shared().info("updater", [&] { return UpdaterPolicy::logDescription(decision_); });
    if (driver_ && !started_) {
        started_ = true;
        driver_->start();
    }
}

bool AppUpdater::canCheckForUpdates() const { return driver_ && driver_->canCheckForUpdates(); }

void AppUpdater::checkForUpdates()
{
    if (driver_)
        driver_->checkForUpdates();
}

bool AppUpdater::automaticallyChecksForUpdates() const { return driver_ && driver_->automaticallyChecksForUpdates(); }

void AppUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    if (driver_)
        driver_->setAutomaticallyChecksForUpdates(on);
}

bool AppUpdater::automaticallyDownloadsUpdates() const { return driver_ && driver_->automaticallyDownloadsUpdates(); }

void AppUpdater::setReminder(UpdateReminder reminder)
{
    if (reminder_ == reminder)
        return;
    reminder_ = reminder;
    emit reminderChanged(reminder);
}

void UpdatesForwarder::setAutomaticInstalls(bool on) const
{
    if (updater.driver_)
        updater.driver_->setAutomaticallyDownloadsUpdates(on);
    if (!on && updater.installer_)
        updater.installer_->cancel();
}

} // namespace gloamer
