#include "app/AppPanelActions.h"

#include "app/AppDelegate.h"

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

} // namespace gloamer
