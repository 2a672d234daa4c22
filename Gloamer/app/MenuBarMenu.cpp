#include "app/MenuBarMenu.h"

#include "app/AppDelegate.h"
#include "app/SuiteModule.h"

#include <QPointer>

namespace gloamer::SuiteMenuBarContent {

std::vector<TrayMenuEntry> body(AppDelegate* delegate, const std::function<void()>& quit)
{
    std::vector<TrayMenuEntry> entries;
    // The update entries join here once the application has an updater.
    if (delegate) {
        const auto items = delegate->moduleMenuItems();
        for (const auto& item : items)
            entries.push_back(TrayMenuEntry::item(item.title, item.action));
        if (!items.empty())
            entries.push_back(TrayMenuEntry::makeSeparator());
    }
    QPointer<AppDelegate> target(delegate);
    entries.push_back(TrayMenuEntry::item(settingsTitle, [target] {
        if (target)
            target->showSettings();
    }));
    entries.push_back(TrayMenuEntry::makeSeparator());
    // Command-Q of the original is Ctrl+Q in the application's own menus.
    entries.push_back(TrayMenuEntry::item(quitTitle, quit, QStringLiteral("Ctrl+Q")));
    return entries;
}

} // namespace gloamer::SuiteMenuBarContent
