#include "services/UpdateInstaller.h"

namespace gloamer {

UpdateInstaller::UpdateInstaller(Scheduler& scheduler, SnapshotSupplier snapshot)
    : m_scheduler(scheduler), m_snapshot(std::move(snapshot))
{
}

void UpdateInstaller::updateReady(Install install)
{
    const bool wasWaiting = isWaiting();
    m_install = std::move(install);
    if (!wasWaiting && m_install)
        m_ticker = m_scheduler.repeatEvery(pollInterval, [this] { tick(); });
}

void UpdateInstaller::tick()
{
    if (!m_install)
        return;
    if (!QuietMoment::isQuiet(m_snapshot ? m_snapshot() : QuietMoment::Snapshot{}))
        return;
    m_ticker.cancel();
    const Install install = std::exchange(m_install, nullptr);
    install();
}

void UpdateInstaller::cancel()
{
    m_ticker.cancel();
    m_install = nullptr;
}

} // namespace gloamer
