#pragma once

#include <QString>

namespace gloamer {

// The desktop's file manager and the like. Main thread only.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // Shows the file or folder selected in a file-manager window.
    virtual void revealFile(const QString& path) = 0;
};

} // namespace gloamer
