#include "app/TrayMenu.h"

#include "app/AppDelegate.h"
#include "app/SuiteModule.h"
#include "services/UpdateMenuEntries.h"

#include <algorithm>
#include <iterator>

#include <QPointer>

namespace gloamer::TrayMenu {

std::vector<TrayMenuEntry> entries(AppDelegate* delegate, const std::function<void()>& quit)
{
    std::vector<TrayMenuEntry> entries;
    AppUpdater* updater = delegate ? &delegate->updater() : nullptr;
    std::ranges::move(UpdateMenuEntries::reminder(updater), std::back_inserter(entries));
    if (delegate) {
        const auto items = delegate->moduleMenuItems();
        for (const auto& item : items)
            entries.push_back(TrayMenuEntry::item(item.title, item.action));
        if (!items.empty())
            entries.push_back(TrayMenuEntry::makeSeparator());
    }
    std::ranges::move(UpdateMenuEntries::check(updater), std::back_inserter(entries));
    QPointer<AppDelegate> target(delegate);
    entries.push_back(TrayMenuEntry::item(settingsTitle, [target] {
        if (target)
            target->showSettings();
    }));
    entries.push_back(TrayMenuEntry::makeSeparator());
    // Ctrl+Q, the desktop's usual shortcut for quitting.
    entries.push_back(TrayMenuEntry::item(quitTitle, quit, QStringLiteral("Ctrl+Q")));
    return entries;
}

} // namespace gloamer::TrayMenu
