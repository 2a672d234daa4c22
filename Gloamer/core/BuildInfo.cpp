#include "core/BuildInfo.h"

#include "BuildInfoValues.h"

#ifndef GLOAMER_BUILD_NUMBER
#define GLOAMER_BUILD_NUMBER "0"
#endif

namespace gloamer::BuildInfo {

QString commit()
{
    return QStringLiteral(GLOAMER_BUILD_COMMIT);
}
QString branch()
{
    return QStringLiteral(GLOAMER_BUILD_BRANCH);
}
QString date()
{
    return QStringLiteral(GLOAMER_BUILD_DATE);
}
QString version()
{
    return QStringLiteral(GLOAMER_VERSION);
}
QString buildNumber()
{
    return QStringLiteral(GLOAMER_BUILD_NUMBER);
}
bool isDistribution()
{
    return GLOAMER_BUILD_DISTRIBUTION != 0;
}

} // namespace gloamer::BuildInfo
