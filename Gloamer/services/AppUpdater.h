#pragma once

#include "platform/UpdateDriver.h"
#include "services/UpdateInstaller.h"
#include "services/UpdaterPolicy.h"

#include <QObject>

#include <memory>

namespace gloamer {

class Scheduler;

// The one updater: the policy's decision, the driver when updates are enabled, the reminder the tray
// menu and the settings show, and the installer that waits for a quiet moment. A disabled updater has
// no driver: starting only logs, checks do nothing and the automatic settings read false. Main thread.
class AppUpdater : public QObject {
    Q_OBJECT
public:
    // The driver and the installer are kept only for an enabled decision.
    AppUpdater(UpdaterPolicy::Decision decision, std::unique_ptr<UpdateDriver> driver, Scheduler* scheduler,
        UpdateInstaller::SnapshotSupplier snapshot, QObject* parent = nullptr);
    ~AppUpdater() override;

    // The program's updater: decided over this build's entries. This platform has no update driver
    // (the package manager updates), so it never gets one.
    static std::unique_ptr<AppUpdater> live(
        bool isRunningTests, Scheduler& scheduler, UpdateInstaller::SnapshotSupplier snapshot);
    static std::unique_ptr<AppUpdater> disabled(UpdaterPolicy::Reason reason);

    const UpdaterPolicy::Decision& decision() const { return m_decision; }
    bool hasDriver() const { return m_driver != nullptr; }
    UpdateReminder reminder() const { return m_reminder; }

    // Logs the decision; starts the driver the first time only.
    void start();
    bool canCheckForUpdates() const;
    void checkForUpdates();
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    // Written only through UpdatesForwarder, which also stops a waiting install.
    bool automaticallyDownloadsUpdates() const;

signals:
    void reminderChanged(gloamer::UpdateReminder reminder);

private:
    friend struct UpdatesForwarder;
    void setReminder(UpdateReminder reminder);

    UpdaterPolicy::Decision m_decision;
    std::unique_ptr<UpdateDriver> m_driver;
    std::unique_ptr<UpdateInstaller> m_installer;
    bool m_started = false;
    UpdateReminder m_reminder = UpdateReminder::none;
};

// The settings switch "Install updates automatically".
struct UpdatesForwarder {
    AppUpdater& updater;
    // Sets the driver's automatic downloads; off also drops an install waiting for a quiet moment.
    void setAutomaticInstalls(bool on) const;
};

} // namespace gloamer
