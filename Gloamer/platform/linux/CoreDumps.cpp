#include "platform/linux/CoreDumps.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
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

// What the filter was before it was emptied, for the programs this one starts.
QByteArray& filterAtStart()
{
    static QByteArray value;
    return value;
}

// Opened while the process is still dumpable: once it is not, /proc/self's files are root's and an
// ordinary user can no longer open the filter, though a descriptor opened before still writes.
int& filterFile()
{
    static int descriptor = -1;
    return descriptor;
}

bool writeFilter(const QByteArray& value)
{
    const int descriptor = filterFile();
    return descriptor >= 0 && ::lseek(descriptor, 0, SEEK_SET) == 0
        && ::write(descriptor, value.constData(), size_t(value.size())) == value.size();
}

// Where the kernel hands a core to a handler (core_pattern starting with `|`: systemd-coredump,
// apport), the core size limit is not applied to what it reads; with no mappings kept, a core carries
// registers and no memory.
void keepNoMemoryInCores()
{
    if (filterFile() < 0) {
        QFile filter(QStringLiteral("/proc/self/coredump_filter"));
        bool read = false;
        const uint value = filter.open(QIODevice::ReadOnly) ? filter.readAll().trimmed().toUInt(&read, 16) : 0;
        // Read as hexadecimal digits with leading zeros, which the kernel would take for octal if written
        // back as they stand.
        if (read)
            filterAtStart() = "0x" + QByteArray::number(value, 16);
        filterFile() = ::open("/proc/self/coredump_filter", O_WRONLY | O_CLOEXEC);
    }
    writeFilter("0");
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

void startingOthers(const std::function<void()>& start)
{
    // The filter goes to every child and on through exec, where dumpability does not: a browser or file
    // manager started here would keep it for its life and dump no memory for its own crash reports.
    // The process stays non-dumpable meanwhile: only where the system still hands such a process's crash
    // to its handler (suid_dumpable 2), or under a tracer, could a crash in these few moments keep memory.
    // A process left dumpable (the kernel refused, or run under a debugger) keeps the empty filter as
    // all it has, and so do the programs it starts then.
    const bool restored
        = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 && !filterAtStart().isEmpty() && writeFilter(filterAtStart());
    start();
    if (restored)
        writeFilter("0");
}

} // namespace gloamer::CoreDumps
