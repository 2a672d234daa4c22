#include "services/UpdateInstaller.h"

namespace gloamer {

UpdateInstaller::UpdateInstaller(Scheduler& scheduler, SnapshotSupplier snapshot)
    : scheduler_(scheduler), snapshot_(std::move(snapshot))
{
}

void UpdateInstaller::updateReady(Install install)
{
    const bool wasWaiting = isWaiting();
    install_ = std::move(install);
    if (!wasWaiting && install_)
        ticker_ = scheduler_.repeatEvery(pollInterval, [this] { tick(); });
}

void UpdateInstaller::tick()
{
    if (!install_)
        return;
    if (!QuietMoment::isQuiet(snapshot_ ? snapshot_() : QuietMoment::Snapshot{}))
        return;
    ticker_.cancel();
    const Install install = std::exchange(install_, nullptr);
    install();
}

void UpdateInstaller::cancel()
{
    ticker_.cancel();
    install_ = nullptr;
}

} // namespace gloamer
