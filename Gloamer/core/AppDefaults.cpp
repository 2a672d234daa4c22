#include "core/AppDefaults.h"

#include "core/DebugLog.h"

#include <QDir>
#include <QFileInfo>

namespace gloamer {

QString AppDefaults::standardPath()
{
    return FileDefaultsDomain::standardPath(domainName);
}

std::unique_ptr<FileDefaultsDomain> AppDefaults::open(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto domain = std::make_unique<FileDefaultsDomain>(path);
    if (!domain->isHealthy())
        DebugLog::shared().error("defaults", "settings file could not be used (" + domain->lastError() + ")");
    return domain;
}

} // namespace gloamer
