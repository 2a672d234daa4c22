#include "capture/PasteReceipt.h"

namespace gloamer {

bool PasteReceipt::through(const Pasteboard& pasteboard, bool replaced, Scheduler::Duration now)
{
    if (replaced)
        return true;
    if (!taken(pasteboard, false))
        return false;
    const std::optional<qint64> requests = pasteboard.receiverRequestCount();
    if (!requests)
        return true;
    if (requests != m_requests) {
        m_requests = requests;
        m_askedAt = now;
        return false;
    }
    return now - m_askedAt >= settle;
}

} // namespace gloamer
