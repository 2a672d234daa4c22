#include "platform/linux/CoreDumps.h"

#include <QByteArray>
#include <QFile>

#include <sys/prctl.h>

namespace gloamer::CoreDumps {

namespace {

bool startedUnderTracer()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed() != "0";
    return false;
}

} // namespace

Withholding withholdMemory()
{
    if (startedUnderTracer())
        return Withholding::traced;
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 ? Withholding::withheld : Withholding::failed;
}

} // namespace gloamer::CoreDumps
