#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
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
    m_status = std::unexpected(what + ": " + systemError(error));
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

std::expected<void, QString> AtomicFile::commit()
{
    if (m_fd < 0)
        return m_status;
    if (::fsync(m_fd) != 0) {
        fail(QStringLiteral("could not sync %1").arg(m_name), errno);
        return m_status;
    }
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(m_temporary.constData());
        m_status = std::unexpected(QStringLiteral("could not close %1").arg(m_name) + ": " + systemError(error));
        return m_status;
    }
    if (::rename(m_temporary.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int error = errno;
        ::unlink(m_temporary.constData());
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
