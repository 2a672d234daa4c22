#include "core/StoreFile.h"

#include "core/DebugLog.h"
#include "platform/AtomicFile.h"
#include "platform/AtomicFileWriter.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gloamer {

namespace {

const QString category = QStringLiteral("store");

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Paths whose existing file could be neither read nor preserved: replacing it would destroy the only
// copy of the user's data, so saves to it fail until a later read finds it in order.
class ProtectedPaths {
public:
    void add(const QString& path)
    {
        QMutexLocker locker(&m_lock);
        m_paths.insert(QFileInfo(path).absoluteFilePath());
    }
    void remove(const QString& path)
    {
        QMutexLocker locker(&m_lock);
        m_paths.remove(QFileInfo(path).absoluteFilePath());
    }
    bool contains(const QString& path) const
    {
        QMutexLocker locker(&m_lock);
        return m_paths.contains(QFileInfo(path).absoluteFilePath());
    }

private:
    mutable QMutex m_lock;
    QSet<QString> m_paths;
};

ProtectedPaths& protectedPaths()
{
    static ProtectedPaths paths;
    return paths;
}

bool existsAtPath(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// `base`, else `base-2`, `base-3`... whichever is free.
QString freeName(const QString& base)
{
    QString candidate = base;
    for (int n = 2; existsAtPath(candidate); ++n)
        candidate = base + u'-' + QString::number(n);
    return candidate;
}

// Renames without ever replacing what stands at `to`.
std::expected<void, QString> moveNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return std::unexpected(systemError(errno));
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name, then drop the old.
    if (::link(source.constData(), target.constData()) != 0)
        return std::unexpected(systemError(errno));
    ::unlink(source.constData());
    return {};
}

std::expected<QByteArray, QString> readWhole(const QString& path)
{
    auto opened = RegularFile::open(path);
    if (!opened)
        return std::unexpected(opened.error());
    // What the file held when opened: a file that grows meanwhile is read again at the next load.
    QByteArray bytes = StoreFile::readBuffer(qsizetype(std::max<off_t>(opened->info.st_size, 0)));
    const auto filled = RegularFile::fill(opened->file.get(), bytes);
    if (!filled)
        return std::unexpected(filled.error());
    bytes.truncate(*filled);
    return bytes;
}

} // namespace

bool StoreFile::Output::appendRange(int from, qint64 offset, qint64 length)
{
    QByteArray buffer(qsizetype(std::min<qint64>(length, 256 * 1024)), Qt::Uninitialized);
    while (length > 0) {
        const ssize_t n = ::pread(from, buffer.data(), size_t(std::min<qint64>(length, buffer.size())), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !append(QByteArrayView(buffer.constData(), n)))
            return false;
        offset += n;
        length -= n;
    }
    return true;
}

void StoreFile::Output::keepWritten(std::function<void(FileHandle)>) { }

QByteArray StoreFile::readBuffer(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size + readSlack);
    bytes.resize(size);
    // Only whole huge pages inside the buffer are advised; below a few of them it is not worth a call.
    constexpr quintptr hugePage = 2 * 1024 * 1024;
    const auto begin = (quintptr(bytes.data()) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (quintptr(bytes.data()) + quintptr(size)) & ~(hugePage - 1);
    if (end > begin && end - begin >= 2 * hugePage)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    return bytes;
}

void StoreFile::reportSaveFailure(const QString& label, const QString& error)
{
    DebugLog::shared().error(category, label + ": SAVE FAILED (" + error + ") - changes are not on disk");
}

QString StoreFile::timeStamp(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate).replace(u':', u'-');
}

namespace {

// Something that cannot be read as a store file and is moved aside so that the store can write
// its own: "<name>.unreadable-<stamp>", never replacing what stands there.
std::expected<QString, QString> moveAside(const QString& path, const QDateTime& now)
{
    const QString aside = freeName(path + ".unreadable-" + StoreFile::timeStamp(now));
    if (const auto moved = moveNoReplace(path, aside); !moved)
        return std::unexpected(moved.error());
    return aside;
}

bool isFolder(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder made at the store's path while the program runs (by hand, by a sync tool) would fail
// every save until quit, losing every change since. It is set aside whole, with what it holds, as a
// read would have, and the save goes on.
std::expected<void, QString> clearFolderAt(const QString& path, const QString& label)
{
    if (!isFolder(path))
        return {};
    const QString who = label.isEmpty() ? fileName(path) : label;
    const auto aside = moveAside(path, QDateTime::currentDateTimeUtc());
    if (!aside) {
        DebugLog::shared().error(category,
            who + ": a folder stands in place of " + fileName(path) + " and could not be moved aside (" + aside.error()
                + u')');
        return std::unexpected(QStringLiteral("%1 is a folder").arg(fileName(path)));
    }
    DebugLog::shared().error(
        category, who + ": a folder stood in place of " + fileName(path) + " - moved aside to " + fileName(*aside));
    return {};
}

std::expected<void, QString> refusal(const QString& path)
{
    if (protectedPaths().contains(path) && !existsAtPath(path))
        protectedPaths().remove(path); // nothing left there to protect
    if (protectedPaths().contains(path))
        return std::unexpected(
            QStringLiteral("%1 could not be read nor set aside, so it is kept as it is").arg(fileName(path)));
    return {};
}

class FileOutput : public StoreFile::Output {
public:
    explicit FileOutput(AtomicFile& file) : m_file(file) { }
    bool append(QByteArrayView bytes) override { return m_file.append(bytes); }
    bool appendRange(int from, qint64 offset, qint64 length) override
    {
        return m_file.appendRange(from, offset, length);
    }
    void keepWritten(std::function<void(FileHandle)> kept) override { m_kept = std::move(kept); }

    std::expected<void, QString> commit()
    {
        if (!m_kept)
            return m_file.commit();
        auto handle = m_file.commitKeepingOpen();
        if (!handle)
            return std::unexpected(handle.error());
        m_kept(std::move(*handle));
        return {};
    }

private:
    AtomicFile& m_file;
    std::function<void(FileHandle)> m_kept;
};

} // namespace

std::expected<void, QString> StoreFile::replace(const Encoded& encoded, const QString& path, const QString& label)
{
    if (!encoded)
        return std::unexpected(encoded.error());
    if (auto refused = refusal(path); !refused)
        return refused;
    if (auto cleared = clearFolderAt(path, label); !cleared)
        return cleared;
    return AtomicFileWriter::write(path, *encoded, 0600);
}

std::expected<void, QString> StoreFile::replace(const Encoder& encode, const QString& path, const QString& label)
{
    if (auto refused = refusal(path); !refused)
        return refused;
    if (auto cleared = clearFolderAt(path, label); !cleared)
        return cleared;
    AtomicFile file(path, 0600);
    if (!file.status())
        return file.status();
    FileOutput output(file);
    const auto encoded = encode(output);
    if (!file.status())
        return file.status(); // a failed write says more than the encoder it stopped
    if (!encoded)
        return std::unexpected(encoded.error()); // the temporary file goes with `file`
    return output.commit();
}

bool StoreFile::write(const Encoded& encoded, const QString& path, const QString& label)
{
    if (const auto replaced = replace(encoded, path, label); !replaced) {
        reportSaveFailure(label, replaced.error());
        return false;
    }
    return true;
}

std::optional<QByteArray> StoreFile::read(const QString& path, const QString& label, const QDateTime& now)
{
    if (!QFileInfo::exists(path)) {
        protectedPaths().remove(path);
        return std::nullopt;
    }
    auto bytes = readWhole(path);
    if (bytes) {
        protectedPaths().remove(path);
        if (bytes->isEmpty())
            return std::nullopt;
        return std::move(*bytes);
    }

    // Starting empty is fine; letting the next save replace a file we merely failed to read is not. A
    // folder goes aside whole too: no save can rename onto it, so left in place it would fail every
    // save and the run's changes would be gone at quit.
    const QString what = isFolder(path) ? QStringLiteral("folder") : QStringLiteral("file");
    if (const auto aside = moveAside(path, now); aside) {
        protectedPaths().remove(path);
        DebugLog::shared().error(category,
            label + ": unreadable (" + bytes.error() + ") - starting empty, " + what + " moved aside to "
                + fileName(*aside));
    } else {
        protectedPaths().add(path);
        DebugLog::shared().error(category,
            label + ": unreadable (" + bytes.error() + ") and could not be moved aside (" + aside.error()
                + ") - starting empty, " + what + " left in place; saves are refused until it can be read");
    }
    return std::nullopt;
}

std::optional<QString> StoreFile::quarantine(const QString& path, const QString& label, const QDateTime& now)
{
    const QString target = freeName(path + ".corrupt-" + timeStamp(now));
    const QString name = fileName(target);
    auto& log = DebugLog::shared();

    const auto moved = moveNoReplace(path, target);
    if (moved) {
        protectedPaths().remove(path);
        log.error(category,
            label + ": undecodable - moved aside to " + name + ". Starting empty; the old data is recoverable there.");
        return target;
    }
    log.error(category, label + ": undecodable and could not be moved aside (" + moved.error() + ") - trying a copy");

    QFile source(path);
    if (source.copy(target)) {
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(path);
        protectedPaths().remove(path);
        log.error(category,
            label + ": undecodable - copied to " + name + ". Starting empty; the old data is recoverable there.");
        return target;
    }
    if (existsAtPath(path))
        protectedPaths().add(path);
    log.error(category,
        label + ": undecodable and could NOT be preserved (" + source.errorString()
            + ") - it stays in place and saves are refused until it can be set aside");
    return std::nullopt;
}

bool StoreFile::backup(const QString& path, const QString& suffix, const QString& label)
{
    if (!QFileInfo::exists(path))
        return true;
    const QString target = path + suffix;
    const QFileInfo targetInfo(target);
    if (existsAtPath(target)) {
        if (!targetInfo.isDir())
            return true;
        DebugLog::shared().error(
            category, label + ": backup NOT written - " + targetInfo.fileName() + " is a directory");
        return false;
    }
    QFile source(path);
    if (!source.copy(target)) {
        DebugLog::shared().error(
            category, label + ": backup to " + targetInfo.fileName() + " FAILED (" + source.errorString() + u')');
        return false;
    }
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace gloamer
