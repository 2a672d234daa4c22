#pragma once

#include <QByteArray>
#include <QFile>

namespace gloamer::test {

// How far the process's address space reaches now, in bytes (-1 when /proc cannot say): a child whose
// address space is capped measures what a decode or a draw really took against it.
inline qint64 virtualSize()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

} // namespace gloamer::test
