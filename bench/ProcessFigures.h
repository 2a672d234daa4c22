#pragma once

// Figures of another running program read from outside it, the same way for every program compared:
// memory and CPU time of the process with its descendants (a program that works in helper processes
// pays for them too), and the moment a file it writes is replaced.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace gloamer::bench {

// The process and every live descendant.
inline QList<qint64> processTree(qint64 root)
{
    QList<std::pair<qint64, qint64>> parents; // pid, parent
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        parents.append({pid, fields.value(1).toLongLong()});
    }
    QList<qint64> tree{root};
    for (qsizetype i = 0; i < tree.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == tree[i])
                tree.append(pid);
    return tree;
}

// CPU time of every thread of the process, those that ended included, and of its waited-for children.
inline double cpuMsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // After the parenthesised command name: utime, stime, cutime, cstime are fields 14-17.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    double ticks = 0;
    for (int i = 11; i <= 14; ++i)
        ticks += fields.value(i).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

inline double treeCpuMs(qint64 root)
{
    double total = 0;
    for (qint64 pid : processTree(root))
        total += cpuMsOf(pid);
    return total;
}

// Proportional set size: shared pages count once across the processes sharing them, so a tree's sum
// is what it costs the machine.
inline double treePssMb(qint64 root)
{
    double kb = 0;
    for (qint64 pid : processTree(root)) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly)) {
            // Gloamer is not dumpable: only a privileged reader may see its memory.
            if (QFile::exists(QStringLiteral("/proc/%1").arg(pid)))
                std::fprintf(stderr,
                    "cannot read the memory of process %lld: left out of the PSS figure (a process "
                    "that is not dumpable, as gloamer, needs the benchmark run as root)\n",
                    pid);
            continue;
        }
        for (const QByteArray& line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                kb += line.mid(4).trimmed().split(' ').value(0).toDouble();
    }
    return kb / 1024.0;
}

// Reports when a file of a folder was replaced by a rename or rewritten in place and closed.
class FileReplacedWatch {
public:
    FileReplacedWatch(const QString& folder, const QString& name)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_name(name.toStdString())
    {
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FileReplacedWatch() { ::close(m_fd); }
    FileReplacedWatch(const FileReplacedWatch&) = delete;
    FileReplacedWatch& operator=(const FileReplacedWatch&) = delete;

    // Forgets earlier events.
    void drain()
    {
        while (next(std::chrono::milliseconds(0))) { }
    }

    // The moment the file was next replaced, if within `timeout`.
    std::optional<std::chrono::steady_clock::time_point> wait(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() < 0)
                return std::nullopt;
            if (next(left))
                return std::chrono::steady_clock::now();
        }
    }

private:
    // Whether an event for the file arrived within `timeout`.
    bool next(std::chrono::milliseconds timeout)
    {
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, int(timeout.count())) <= 0)
            return false;
        alignas(inotify_event) char buffer[4096];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        bool hit = false;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len && m_name == event->name)
                hit = true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
        return hit;
    }

    int m_fd;
    std::string m_name;
};

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// "  71.5 MB   62.9 MB  1.14x" lines of the side-by-side table.
inline void printFigure(const char* figure, double ours, std::optional<double> theirs, const char* unit)
{
    if (theirs && *theirs > 0)
        std::printf("%-58s %9.1f %-3s %9.1f %-3s %6.2fx\n", figure, ours, unit, *theirs, unit, ours / *theirs);
    else if (theirs)
        std::printf("%-58s %9.1f %-3s %9.1f %-3s %7s\n", figure, ours, unit, *theirs, unit, "-");
    else
        std::printf("%-58s %9.1f %-3s %13s %7s\n", figure, ours, unit, "-", "");
}

} // namespace gloamer::bench
