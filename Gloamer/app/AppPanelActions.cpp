#include "app/AppPanelActions.h"

#include "app/AppDelegate.h"

namespace gloamer {

AppPanelActions::AppPanelActions(AppDelegate* delegate)
    : delegate_(delegate)
{
}

void AppPanelActions::showSettings()
{
    if (delegate_)
        delegate_->showSettings();
}

} // namespace gloamer
