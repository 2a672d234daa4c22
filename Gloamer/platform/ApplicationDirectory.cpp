#include "platform/ApplicationDirectory.h"

namespace gloamer {

ApplicationDirectory::~ApplicationDirectory() = default;

QString ApplicationDirectory::normalizedId(const QString& id)
{
    if (id.endsWith(QLatin1String(".desktop")))
        return id.chopped(8);
    return id;
}

} // namespace gloamer
