#include "core/DataFolderLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace gloamer {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString DataFolderLock::lockPath(const QString& dataDirectory)
{
    return dataDirectory + QStringLiteral(".lock");
}

DataFolderLock::DataFolderLock(const QString& dataDirectory, const QString& holder)
{
    const QString path = lockPath(dataDirectory);
    // The folder that holds the data folder; on a first launch it may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        m_error = QStringLiteral("cannot open %1: %2").arg(path, systemError(errno));
        return;
    }
    int locked;
    do
        locked = ::flock(m_fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        m_state = State::taken;
        const QByteArray text = holder.toUtf8() + '\n';
        // A failure here loses only the naming of the holder; the lock is what counts.
        if (::ftruncate(m_fd, 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::pwrite(m_fd, text.constData(), size_t(text.size()), 0);
        }
        return;
    }
    const int error = errno;
    if (error == EWOULDBLOCK) {
        m_state = State::held;
        char buffer[512];
        const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, 0);
        if (n > 0)
            m_heldBy = QString::fromUtf8(buffer, n).section(u'\n', 0, 0).trimmed();
    } else {
        m_error = QStringLiteral("cannot lock %1: %2").arg(path, systemError(error));
    }
    ::close(m_fd);
    m_fd = -1;
}

DataFolderLock::~DataFolderLock()
{
    // The file stays: removing it would let a launch that opened it just before lock a file that no
    // longer stands at the path, while the next launch locks a new one.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace gloamer
