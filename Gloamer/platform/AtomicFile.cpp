#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gloamer {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

AtomicFile::AtomicFile(const QString& path, int mode)
{
    const QFileInfo info(path);
    m_path = info.absoluteFilePath();
    m_name = info.fileName();
    if (info.isDir()) {
        m_status = std::unexpected(QStringLiteral("%1 is a folder").arg(m_name));
        return;
    }
    m_temporary = QFile::encodeName(info.absolutePath() + "/." + m_name + ".XXXXXX");
    m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_status = std::unexpected(
            QStringLiteral("could not create a file in %1: %2").arg(info.absolutePath(), systemError(errno)));
        return;
    }
    if (::fchmod(m_fd, mode_t(mode)) != 0)
        fail(QStringLiteral("could not set the file mode"), errno);
}

AtomicFile::~AtomicFile()
{
    discard();
}

void AtomicFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_temporary.constData());
    }
}

void AtomicFile::fail(const QString& what, int error)
{
    fail(what + ": " + systemError(error));
}

void AtomicFile::fail(const QString& why)
{
    m_status = std::unexpected(why);
    discard();
}

bool AtomicFile::append(QByteArrayView bytes)
{
    if (m_fd < 0)
        return false;
    const char* data = bytes.data();
    qsizetype size = bytes.size();
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(std::min<qsizetype>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("could not write %1").arg(m_name), errno);
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool AtomicFile::appendRange(int from, qint64 offset, qint64 length)
{
    if (m_fd < 0)
        return false;
    loff_t at = offset;
    while (length > 0) {
        const ssize_t n
            = ::copy_file_range(from, &at, m_fd, nullptr, size_t(std::min<qint64>(length, qint64(1) << 30)), 0);
        if (n > 0) {
            length -= n;
            continue;
        }
        if (n == 0) {
            fail(QStringLiteral("the file copied into %1 ended early").arg(m_name));
            return false;
        }
        if (errno == EINTR)
            continue;
        // File systems that cannot copy between these two files, or kernels without the call.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)
            return appendByReading(from, at, length);
        fail(QStringLiteral("could not copy into %1").arg(m_name), errno);
        return false;
    }
    return true;
}

bool AtomicFile::appendByReading(int from, qint64 offset, qint64 length)
{
    QByteArray buffer(qsizetype(std::min<qint64>(length, 256 * 1024)), Qt::Uninitialized);
    while (length > 0) {
        const ssize_t n = ::pread(from, buffer.data(), size_t(std::min<qint64>(length, buffer.size())), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fail(QStringLiteral("could not read what goes into %1").arg(m_name), errno);
            return false;
        }
        if (n == 0) {
            fail(QStringLiteral("the file copied into %1 ended early").arg(m_name));
            return false;
        }
        if (!append(QByteArrayView(buffer.constData(), n)))
            return false;
        offset += n;
        length -= n;
    }
    return true;
}

std::expected<void, QString> AtomicFile::commit()
{
    return commit(nullptr);
}

std::expected<FileHandle, QString> AtomicFile::commitKeepingOpen()
{
    FileHandle kept;
    if (auto committed = commit(&kept); !committed)
        return std::unexpected(committed.error());
    return kept;
}

std::expected<void, QString> AtomicFile::commit(FileHandle* kept)
{
    if (m_fd < 0)
        return m_status;
    if (::fsync(m_fd) != 0) {
        fail(QStringLiteral("could not sync %1").arg(m_name), errno);
        return m_status;
    }
    if (kept) {
        // A second descriptor of the same open file: it reads what was written whatever the path
        // names later.
        *kept = FileHandle(::fcntl(m_fd, F_DUPFD_CLOEXEC, 0));
        if (!*kept) {
            fail(QStringLiteral("could not keep %1 open").arg(m_name), errno);
            return m_status;
        }
    }
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(m_temporary.constData());
        if (kept)
            *kept = FileHandle();
        m_status = std::unexpected(QStringLiteral("could not close %1").arg(m_name) + ": " + systemError(error));
        return m_status;
    }
    if (::rename(m_temporary.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int error = errno;
        ::unlink(m_temporary.constData());
        if (kept)
            *kept = FileHandle();
        m_status = std::unexpected(QStringLiteral("could not replace %1").arg(m_name) + ": " + systemError(error));
        return m_status;
    }
    // The rename itself reaches the disk only with the folder's metadata; without this a crash could
    // bring back the old file after the caller was told the new one is saved.
    const int folder
        = ::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

} // namespace gloamer
