#include "core/AppDefaults.h"

#include "core/AppPaths.h"
#include "core/DebugLog.h"
#include "platform/FileDefaultsDomain.h"

#include <QDir>
#include <QFileInfo>

namespace gloamer {

QString AppDefaults::suitePath() { return AppPaths::testSupportDirectory() + "/defaults/app/suite.json"; }

QString AppDefaults::standardPath() { return FileDefaultsDomain::standardPath(domainName); }

DefaultsDomain& AppDefaults::shared()
{
    static FileDefaultsDomain* domain = [] {
        QString path;
        if (AppPaths::isRunningTests()) {
            path = suitePath();
            // A failure shows up as failed writes of the suite; the suite is opened all the same.
            QDir().mkpath(QFileInfo(path).absolutePath());
        } else {
            path = standardPath();
        }
        auto* made = new FileDefaultsDomain(path); // lives as long as the process
        if (!made->isHealthy())
            DebugLog::shared().error("defaults", "settings file could not be used (" + made->lastError() + ")");
        return made;
    }();
    return *domain;
}

} // namespace gloamer
