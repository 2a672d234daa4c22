#pragma once

#include <QString>

namespace gloamer {

// An application whose copies are not captured and whose fields are not read. Identified by its
// bundle id (on Linux the desktop-entry id).
struct IgnoredApp {
    QString bundleID;
    QString name;

    bool operator==(const IgnoredApp&) const = default;
};

} // namespace gloamer
