#include "app/AppPanelActions.h"

#include "app/AppDelegate.h"
#include "core/DebugLog.h"
#include "platform/AccessibilityTrust.h"

namespace gloamer {

AppPanelActions::AppPanelActions(AppDelegate* delegate) : m_delegate(delegate) { }

void AppPanelActions::showSettings()
{
    if (m_delegate)
        m_delegate->showSettings();
}

void AppPanelActions::tagPickerDidClose(bool closedFromInside)
{
    if (m_delegate)
        m_delegate->tagPickerDidClose(closedFromInside);
}

void AppPanelActions::allowAccessibility()
{
    if (!m_delegate)
        return;
    const Platform& platform = m_delegate->platform();
    AccessibilityTrust* trust = platform.accessibilityTrust;
    if (!trust) {
        DebugLog::shared().warn(
            QStringLiteral("permissions"), QStringLiteral("allow accessibility: no accessibility service to ask"));
        return;
    }
    trust->requestTrust();
    QPointer<AccessibilityTrust> asked(trust);
    m_trustCheck = platform.scheduler.runAfter(trustAnswerWait, [asked] {
        if (asked && asked->isTrusted())
            return;
        DebugLog::shared().warn(QStringLiteral("permissions"),
            QStringLiteral("allow accessibility: the desktop did not turn accessibility on - pasting stays off"));
    });
}

} // namespace gloamer
