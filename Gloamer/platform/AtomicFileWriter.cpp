#include "platform/AtomicFileWriter.h"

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

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int close()
    {
        int result = 0;
        if (m_fd >= 0)
            result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qsizetype>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

std::expected<void, QString> AtomicFileWriter::write(const QString& path, const QByteArray& bytes, int mode)
{
    const QFileInfo info(path);
    if (info.isDir())
        return std::unexpected(QStringLiteral("%1 is a folder").arg(info.fileName()));
    const QByteArray directory = QFile::encodeName(info.absolutePath());
    QByteArray temporary = QFile::encodeName(info.absolutePath() + "/." + info.fileName() + ".XXXXXX");

    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return std::unexpected(
            QStringLiteral("could not create a file in %1: %2").arg(info.absolutePath(), systemError(errno)));
    const auto fail = [&](const QString& what) -> std::expected<void, QString> {
        const QString message = what + ": " + systemError(errno);
        fd.close();
        ::unlink(temporary.constData());
        return std::unexpected(message);
    };
    if (::fchmod(fd.get(), mode_t(mode)) != 0)
        return fail(QStringLiteral("could not set the file mode"));
    if (!writeAll(fd.get(), bytes.constData(), bytes.size()))
        return fail(QStringLiteral("could not write %1").arg(info.fileName()));
    if (::fsync(fd.get()) != 0)
        return fail(QStringLiteral("could not sync %1").arg(info.fileName()));
    if (fd.close() != 0)
        return fail(QStringLiteral("could not close %1").arg(info.fileName()));
    if (::rename(temporary.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        return fail(QStringLiteral("could not replace %1").arg(info.fileName()));

    // The rename itself reaches the disk only with the folder's metadata; without this a crash could
    // bring back the old file after the caller was told the new one is saved.
    FileDescriptor dir(::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return {};
}

} // namespace gloamer
