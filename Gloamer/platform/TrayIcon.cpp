#include "platform/TrayIcon.h"

#include <utility>

namespace gloamer {

TrayMenuEntry TrayMenuEntry::item(QString title, std::function<void()> action, QString shortcut, bool enabled)
{
    TrayMenuEntry entry;
    entry.title = std::move(title);
    entry.action = std::move(action);
    entry.shortcut = std::move(shortcut);
    entry.enabled = enabled;
    return entry;
}

TrayMenuEntry TrayMenuEntry::makeSeparator()
{
    TrayMenuEntry entry;
    entry.separator = true;
    entry.enabled = false;
    return entry;
}

} // namespace gloamer
