#include "services/UpdateMenuEntries.h"

#include "services/AppUpdater.h"

#include <QPointer>

namespace gloamer::UpdateMenuEntries {

namespace {

std::function<void()> checkAction(AppUpdater* updater)
{
    return [target = QPointer(updater)] {
        if (target)
            target->checkForUpdates();
    };
}

} // namespace

std::vector<TrayMenuEntry> reminder(AppUpdater* updater)
{
    if (!updater || !updater->hasDriver() || updater->reminder() != UpdateReminder::available)
        return {};
    return {TrayMenuEntry::item(installTitle, checkAction(updater)), TrayMenuEntry::makeSeparator()};
}

std::vector<TrayMenuEntry> check(AppUpdater* updater)
{
    if (!updater || !updater->hasDriver())
        return {};
    return {TrayMenuEntry::item(checkTitle, checkAction(updater), {}, updater->canCheckForUpdates())};
}

} // namespace gloamer::UpdateMenuEntries
