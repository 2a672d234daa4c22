#pragma once

#include "platform/DefaultsDomain.h"

namespace gloamer {

// The one user-defaults domain the whole application reads and writes.
class AppDefaults {
public:
    static inline const QString domainName = QStringLiteral("com.brackenloft.gloamer");

    // Made once on first use: in a normal run the file-backed domain under
    // "$XDG_CONFIG_HOME/com.brackenloft.gloamer/"; in a test run a private suite at `suitePath()`, so a
    // test never touches the user's settings. Safe to read from any thread once made.
    static DefaultsDomain& shared();

    // "<testSupportDirectory>/defaults/app/suite.json".
    static QString suitePath();
    // "$XDG_CONFIG_HOME/com.brackenloft.gloamer/defaults.json".
    static QString standardPath();
};

} // namespace gloamer
