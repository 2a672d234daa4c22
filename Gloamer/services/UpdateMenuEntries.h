#pragma once

#include "platform/TrayIcon.h"

#include <vector>

namespace gloamer {

class AppUpdater;

// The tray menu's update entries. Both appear only for an updater with a driver, so never in the
// package manager's builds.
namespace UpdateMenuEntries {

inline const QString installTitle = QStringLiteral("Update available: Install and Relaunch");
inline const QString checkTitle = QStringLiteral("Check for Updates...");

// First in the menu: the waiting update and a separator, while the updater reminds of one.
std::vector<TrayMenuEntry> reminder(AppUpdater* updater);
// Before "Settings...": the user's check, greyed out while none can start.
std::vector<TrayMenuEntry> check(AppUpdater* updater);

} // namespace UpdateMenuEntries

} // namespace gloamer
