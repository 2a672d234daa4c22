#pragma once

#include "platform/FileDefaultsDomain.h"

#include <QString>

#include <memory>

namespace gloamer {

// The one user-defaults domain the whole application reads and writes. main opens it at
// `standardPath()` and hands it down; a test opens a suite of its own (or an in-memory domain).
class AppDefaults {
public:
    static inline const QString domainName = QStringLiteral("com.brackenloft.gloamer");

    // "$XDG_CONFIG_HOME/com.brackenloft.gloamer/defaults.json".
    static QString standardPath();

    // The file-backed domain at `path`, its folder made first (a failure shows up as failed writes;
    // the domain is opened all the same). A file that cannot be used is reported in the debug log.
    // Safe to read from any thread.
    static std::unique_ptr<FileDefaultsDomain> open(const QString& path);
};

} // namespace gloamer
