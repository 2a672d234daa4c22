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

void AppPanelActions::allowAccessibility()
{
    if (m_delegate)
        m_delegate->allowAccessibility();
}

void AppPanelActions::showOnboarding()
{
    if (m_delegate)
        m_delegate->showOnboarding();
}

void AppPanelActions::recordPaste(const QString& value, bool fromOtherDevice)
{
    if (m_delegate)
        m_delegate->recordPaste(value, fromOtherDevice);
}

void AppPanelActions::recordAndPaste(const QString& value)
{
    if (m_delegate)
        m_delegate->recordAndPaste(value);
}

void AppPanelActions::forgetLearnedValue(const QString& value)
{
    if (m_delegate)
        m_delegate->forgetLearnedValue(value);
}

void AppPanelActions::dismissSuggestionField()
{
    if (m_delegate)
        m_delegate->dismissSuggestionField();
}

void AppPanelActions::tagPickerDidClose(bool closedFromInside)
{
    if (m_delegate)
        m_delegate->tagPickerDidClose(closedFromInside);
}

} // namespace gloamer
