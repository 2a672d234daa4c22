#pragma once

#include "platform/DesktopServices.h"

namespace gloamer {

// Reveals through the session's org.freedesktop.FileManager1 service; without one, opens the folder
// that holds the item.
class LiveDesktopServices final : public DesktopServices {
public:
    void revealFile(const QString& path) override;
};

} // namespace gloamer
