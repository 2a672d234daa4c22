#pragma once

#include <QString>

namespace gloamer {

// The session's accessibility switch as a user sets it by hand, for the windows that say how to undo
// what their Allow did, or how to do it when the session refused.
namespace AccessibilitySwitch {
inline const QString offCommand
    = QStringLiteral("gsettings set org.gnome.desktop.interface toolkit-accessibility false");
inline const QString onCommand = QStringLiteral("gsettings set org.gnome.desktop.interface toolkit-accessibility true");
} // namespace AccessibilitySwitch

} // namespace gloamer
