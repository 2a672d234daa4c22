#include "platform/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace gloamer {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

std::expected<RegularFile::Opened, QString> RegularFile::open(const QString& path)
{
    // Without O_NONBLOCK the open of a pipe waits for a writer that may never come.
    Opened opened;
    opened.file = FileHandle(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!opened.file)
        return std::unexpected(systemError(errno));
    if (::fstat(opened.file.get(), &opened.info) != 0)
        return std::unexpected(systemError(errno));
    if (S_ISDIR(opened.info.st_mode))
        return std::unexpected(systemError(EISDIR));
    if (!S_ISREG(opened.info.st_mode))
        return std::unexpected(QStringLiteral("not a regular file"));
    return opened;
}

std::expected<qsizetype, QString> RegularFile::fill(int fd, QByteArray& into)
{
    qsizetype filled = 0;
    while (filled < into.size()) {
        const ssize_t n = ::pread(fd, into.data() + filled, size_t(into.size() - filled), off_t(filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(systemError(errno));
        if (n == 0)
            break;
        filled += n;
    }
    return filled;
}

std::expected<QByteArray, QString> RegularFile::read(const QString& path)
{
    auto opened = open(path);
    if (!opened)
        return std::unexpected(opened.error());
    QByteArray bytes(qsizetype(std::max<off_t>(opened->info.st_size, 0)), Qt::Uninitialized);
    const auto filled = fill(opened->file.get(), bytes);
    if (!filled)
        return std::unexpected(filled.error());
    bytes.truncate(*filled);
    return bytes;
}

} // namespace gloamer
