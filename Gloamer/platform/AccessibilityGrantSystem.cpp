#include "platform/AccessibilityGrantSystem.h"

namespace gloamer {

QString moveFailureName(MoveFailure failure)
{
    switch (failure) {
    case MoveFailure::otherCopyRunning:
        return QStringLiteral("otherCopyRunning");
    case MoveFailure::notOurApp:
        return QStringLiteral("notOurApp");
    case MoveFailure::copyFailed:
        break;
    }
    return QStringLiteral("copyFailed");
}

QString AppLocation::label() const
{
    switch (kind) {
    case Kind::diskImage:
        return QStringLiteral("diskImage");
    case Kind::translocated:
        return volume ? QStringLiteral("translocated ejects=true") : QStringLiteral("translocated ejects=false");
    case Kind::installed:
        return QStringLiteral("installed");
    case Kind::elsewhere:
        break;
    }
    return QStringLiteral("elsewhere");
}

} // namespace gloamer
