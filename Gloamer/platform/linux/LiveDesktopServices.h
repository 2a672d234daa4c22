#pragma once

#include "platform/DesktopServices.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace gloamer {

// Reveals through the session's org.freedesktop.FileManager1 service, else opens the item's folder with
// xdg-open; opens links through the desktop's URL handler; finds the accessibility settings of the
// running desktop by XDG_CURRENT_DESKTOP.
class LiveDesktopServices final : public DesktopServices {
public:
    void revealFile(const QString& path) override;
    bool openURL(const QUrl& url) override;
    bool canOpenAccessibilitySettings() const override;
    bool openAccessibilitySettings() override;

    // The command that opens the accessibility settings of a desktop named as XDG_CURRENT_DESKTOP names
    // it (a colon-separated list), when one is installed; `installed` tells whether a program is on PATH.
    static std::optional<QStringList> accessibilitySettingsCommand(
        const QString& currentDesktop, const std::function<bool(const QString&)>& installed);
};

} // namespace gloamer
