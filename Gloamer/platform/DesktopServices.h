#pragma once

#include <QString>
#include <QUrl>

namespace gloamer {

// The desktop's file manager, browser and settings. Main thread only; nothing here waits for the
// program it starts.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // Shows the file or folder selected in a file-manager window.
    virtual void revealFile(const QString& path) = 0;
    // Opens a web link in the user's browser; anything but http and https is refused (false).
    virtual bool openURL(const QUrl& url) = 0;
    // Whether the desktop has an accessibility settings page this program knows how to open.
    virtual bool canOpenAccessibilitySettings() const = 0;
    // Opens that page; false when there is none.
    virtual bool openAccessibilitySettings() = 0;

    static bool isWebLink(const QUrl& url)
    {
        const QString scheme = url.scheme().toLower();
        return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
            && !url.host().isEmpty();
    }
};

} // namespace gloamer
