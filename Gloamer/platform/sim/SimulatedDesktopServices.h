#pragma once

#include "platform/DesktopServices.h"

#include <QList>
#include <QStringList>

namespace gloamer {

class SimulatedDesktopServices final : public DesktopServices {
public:
    void revealFile(const QString& path) override { revealed << path; }
    bool openURL(const QUrl& url) override
    {
        if (!isWebLink(url))
            return false;
        opened << url;
        return true;
    }
    bool canOpenAccessibilitySettings() const override { return hasAccessibilitySettings; }
    bool openAccessibilitySettings() override
    {
        if (!hasAccessibilitySettings)
            return false;
        ++accessibilitySettingsOpened;
        return true;
    }

    QStringList revealed;
    QList<QUrl> opened;
    bool hasAccessibilitySettings = true;
    int accessibilitySettingsOpened = 0;
};

} // namespace gloamer
