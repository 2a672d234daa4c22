#include "fields/ChromiumAccessibility.h"

#include "core/DebugLog.h"
#include "fields/BrowserPages.h"
#include "platform/Accessibility.h"

namespace gloamer {

namespace {
const QString manualAccessibility = QStringLiteral("AXManualAccessibility");
}

ChromiumAccessibility::ChromiumAccessibility(Accessibility& accessibility) : m_accessibility(accessibility) { }

bool ChromiumAccessibility::shouldRequest(qint64 pid) const
{
    return !m_confirmed.contains(pid) && !m_unsupported.contains(pid);
}

bool ChromiumAccessibility::enableIfNeeded(const QString& bundleID, qint64 pid, const FieldNode& application)
{
    if (!BrowserPages::isChromiumFamily(bundleID) || !shouldRequest(pid))
        return false;
    // Not marked on success: asked again at every call until its tree has been seen.
    const int error = m_accessibility.write(application, manualAccessibility, true);
    if (error == AXError::success)
        return true;
    if (error == AXError::attributeUnsupported)
        m_unsupported.insert(pid);
    DebugLog::shared().debug("focus", [&] {
        return QStringLiteral("chromium a11y request failed (pid=%1 app=%2 axErr=%3) - %4")
            .arg(pid)
            .arg(bundleID)
            .arg(error)
            .arg(shouldRequest(pid) ? QStringLiteral("will retry") : QStringLiteral("not asking again"));
    });
    return false;
}

bool ChromiumAccessibility::claimWait(qint64 pid)
{
    if (m_waited.contains(pid))
        return false;
    m_waited.insert(pid);
    return true;
}

void ChromiumAccessibility::forget(qint64 pid)
{
    m_confirmed.remove(pid);
    m_unsupported.remove(pid);
    m_waited.remove(pid);
}

} // namespace gloamer
