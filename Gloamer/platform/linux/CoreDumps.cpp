#include "platform/linux/CoreDumps.h"

#include <QByteArray>
#include <QFile>

#include <sys/prctl.h>
#include <sys/resource.h>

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

// Where the kernel hands a core to a handler (core_pattern starting with `|`: systemd-coredump,
// apport), the core size limit is not applied to what it reads; with no mappings kept, a core carries
// registers and no memory. Inherited by children, which is fine: the program starts none that dump.
void keepNoMemoryInCores()
{
    QFile filter(QStringLiteral("/proc/self/coredump_filter"));
    if (filter.open(QIODevice::WriteOnly))
        filter.write("0");
}

} // namespace

Withholding withholdMemory()
{
    keepNoMemoryInCores();
    if (startedUnderTracer())
        return Withholding::traced;
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 ? Withholding::withheld : Withholding::failed;
}

Withholding lookedAtWhile(const std::function<void()>& call)
{
    rlimit saved{};
    const bool limited = ::getrlimit(RLIMIT_CORE, &saved) == 0;
    if (limited) {
        rlimit none = saved;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &none);
    }
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    call();
    const bool withheld = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    // Still dumpable: the limit stays 0, for what little that holds back.
    if (limited && withheld)
        ::setrlimit(RLIMIT_CORE, &saved);
    if (!withheld)
        return Withholding::failed;
    return startedUnderTracer() ? Withholding::traced : Withholding::withheld;
}

} // namespace gloamer::CoreDumps
