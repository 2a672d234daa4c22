#pragma once

#include "platform/ApplicationDirectory.h"

namespace gloamer {

// Desktop entries through GIO's GDesktopAppInfo, which follows the XDG data dirs, localisation and
// the icon theme the way the desktop itself does.
class LiveApplicationDirectory final : public ApplicationDirectory {
public:
    std::optional<QString> displayName(const QString& id) const override;
    std::optional<QIcon> icon(const QString& id) const override;
    QStringList applicationIds() const override;
};

} // namespace gloamer
