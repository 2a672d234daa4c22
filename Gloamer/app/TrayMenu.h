#pragma once

#include "platform/TrayIcon.h"

#include <functional>
#include <vector>

namespace gloamer {

class AppDelegate;

// The tray menu's content, built afresh each time the menu opens from the delegate's current state:
// the active modules' entries, "Settings..." and "Quit Gloamer". `delegate` is null before launch.
namespace TrayMenu {

inline const QString settingsTitle = QStringLiteral("Settings...");
inline const QString quitTitle = QStringLiteral("Quit Gloamer");

std::vector<TrayMenuEntry> entries(AppDelegate* delegate, const std::function<void()>& quit);

} // namespace TrayMenu
} // namespace gloamer
