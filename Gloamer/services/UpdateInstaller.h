#pragma once

#include "platform/Scheduler.h"
#include "services/QuietMoment.h"

#include <functional>

namespace gloamer {

// Holds a downloaded update back until a quiet moment: looks every 30 s and installs (which relaunches
// Gloamer) at the first look that finds the user idle. Main thread only.
class UpdateInstaller {
public:
    using SnapshotSupplier = std::function<QuietMoment::Snapshot()>;
    using Install = std::function<void()>;
    static constexpr Scheduler::Duration pollInterval{30'000};

    UpdateInstaller(Scheduler& scheduler, SnapshotSupplier snapshot);

    // Replaces a pending install; the looking starts with the first one and keeps its rhythm after.
    void updateReady(Install install);
    void tick();
    // Drops a pending install and stops looking, until the next update is announced.
    void cancel();
    bool isWaiting() const { return static_cast<bool>(m_install); }

private:
    Scheduler& m_scheduler;
    SnapshotSupplier m_snapshot;
    Install m_install;
    ScheduledTask m_ticker; // owned, so a destroyed installer is never ticked
};

} // namespace gloamer
