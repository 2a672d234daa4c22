#include "services/BackupService.h"

#include "platform/FileHandle.h"
#include "platform/RegularFile.h"
#include "services/ArchiveHandles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace gloamer::BackupService {

namespace {

constexpr qint64 gib = qint64(1) << 30;
// Free space an import leaves on the disk for the rest of the system.
constexpr qint64 reserve = gib;
constexpr const char* topFolder = "Gloamer";
const char* const storeFiles[] = {"history.json", "tags.json", "folders.json", "suggestions.json", "roles.json"};

QString systemError(const QString& what, int error = errno)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

BackupError archiveError(const ArchiveLibrary& la, archive* a, int status)
{
    const char* text = la.error_string(a);
    return BackupError::archiveStep(status, text ? QString::fromUtf8(text).trimmed() : QString());
}

// A failure to read an archive that opened: the file's own damage (a cut-off download, a broken copy),
// unless the system failed to read it.
BackupError readError(const ArchiveLibrary& la, archive* a, int status)
{
    const int error = la.errno_(a);
    const char* text = la.error_string(a);
    const QString message = text ? QString::fromUtf8(text).trimmed() : QString();
    if (error > 0 && error != EILSEQ && error != ENOMEM)
        return BackupError::fileSystemError(
            QStringLiteral("The backup could not be read: ") + QString::fromLocal8Bit(std::strerror(error)));
    Q_UNUSED(status);
    return BackupError::damagedArchive(message);
}

QString dataSize(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

BackupError diskTooFull(qint64 needed, const Limits& limits)
{
    if (limits.freeBytes < 0)
        return BackupError::noRoom(QStringLiteral("It unpacks to %1.").arg(dataSize(needed)));
    return BackupError::noRoom(QStringLiteral("It unpacks to %1, and %2 is free; Gloamer leaves %3 free for the rest "
                                              "of the system.")
                                   .arg(dataSize(needed), dataSize(limits.freeBytes), dataSize(reserve)));
}

// A write that failed: a full disk is said as such, anything else with the system's words. `what` may
// be a name from the archive, shown as an alert can hold it.
BackupError writeError(const QString& what, int error = errno)
{
    if (error == ENOSPC || error == EDQUOT)
        return BackupError::noRoom(QStringLiteral("The disk ran out of space while the backup was unpacked."));
    return BackupError::fileSystemError(systemError(displayableEntryName(what), error));
}

BackupError stopped()
{
    return BackupError::of(BackupError::Kind::cancelled);
}

// The archive library, or the failure of the step that needed it, which the action's alert shows.
std::expected<const ArchiveLibrary*, BackupError> archiveLibrary()
{
    auto library = ArchiveLibrary::shared();
    if (!library)
        return std::unexpected(BackupError::archiveStep(ARCHIVE_FATAL, library.error()));
    return *library;
}

QByteArray encoded(const QString& name)
{
    return QFile::encodeName(name);
}

// ---- export ----

// A step of writing the archive that failed: a full disk is said as such, as the import says it.
BackupError writeFailure(const ArchiveLibrary& la, archive* a, int status)
{
    const int error = la.errno_(a);
    if (error == ENOSPC || error == EDQUOT)
        return BackupError::of(BackupError::Kind::exportDiskFull);
    return archiveError(la, a, status);
}

struct Walked {
    QString relative; // "" for the folder itself, else "a/b"
    bool isFolder;
};

// The data folder's regular files and folders, each folder before its content, without following
// links and without recursion.
std::vector<Walked> walk(const QString& root)
{
    std::vector<Walked> found{{QString(), true}};
    std::vector<QString> folders{QString()};
    while (!folders.empty()) {
        const QString folder = folders.back();
        folders.pop_back();
        const QString path = folder.isEmpty() ? root : root + u'/' + folder;
        const QStringList names
            = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names) {
            const QString relative = folder.isEmpty() ? name : folder + u'/' + name;
            struct stat info { };
            if (::lstat(encoded(root + u'/' + relative).constData(), &info) != 0)
                continue;
            if (S_ISDIR(info.st_mode)) {
                found.push_back({relative, true});
                folders.push_back(relative);
            } else if (S_ISREG(info.st_mode)) {
                found.push_back({relative, false});
            }
        }
    }
    return found;
}

bool isInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

std::expected<void, BackupError> writeArchive(
    const ArchiveLibrary& la, const QString& dataDirectory, const QString& topName, int fd, const Cancelled& cancelled)
{
    ArchiveWriter writer(la.write_new(), {la.write_free});
    archive* a = writer.get();
    int status = la.write_set_format_zip(a);
    if (status == ARCHIVE_OK)
        status = la.write_set_format_option(a, "zip", "compression-level", "1");
    if (status == ARCHIVE_OK)
        status = la.write_open_fd(a, fd);
    if (status != ARCHIVE_OK)
        return std::unexpected(writeFailure(la, a, status));

    std::vector<char> buffer(256 * 1024);
    for (const Walked& item : walk(dataDirectory)) {
        if (cancelled && cancelled())
            return std::unexpected(BackupError::fileSystemError(QStringLiteral("The export was stopped.")));
        const QString path = item.relative.isEmpty() ? dataDirectory : dataDirectory + u'/' + item.relative;
        const QString name = topName + (item.relative.isEmpty() ? QString() : u'/' + item.relative);
        EntryHandle entry(la.entry_new(), {la.entry_free});
        la.entry_set_pathname_utf8(entry.get(), (name + (item.isFolder ? QStringLiteral("/") : QString())).toUtf8());
        FileHandle file;
        struct stat info { };
        if (item.isFolder) {
            if (::lstat(encoded(path).constData(), &info) != 0)
                return std::unexpected(BackupError::fileSystemError(systemError(path)));
            la.entry_set_filetype(entry.get(), AE_IFDIR);
            la.entry_set_perm(entry.get(), 0700);
        } else {
            file = FileHandle(::open(encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
                return std::unexpected(BackupError::fileSystemError(systemError(path)));
            la.entry_set_filetype(entry.get(), AE_IFREG);
            la.entry_set_perm(entry.get(), 0600);
            la.entry_set_size(entry.get(), info.st_size);
            // PNGs are compressed already; deflating them again costs time and saves nothing.
            const bool png = item.relative.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
            status = png ? la.write_zip_set_compression_store(a) : la.write_zip_set_compression_deflate(a);
            if (status != ARCHIVE_OK)
                return std::unexpected(writeFailure(la, a, status));
        }
        la.entry_set_mtime(entry.get(), info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
        if ((status = la.write_header(a, entry.get())) != ARCHIVE_OK)
            return std::unexpected(writeFailure(la, a, status));
        qint64 left = item.isFolder ? 0 : info.st_size;
        while (left > 0) {
            const ssize_t got = ::read(file.get(), buffer.data(), std::min<qint64>(left, qint64(buffer.size())));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return std::unexpected(BackupError::fileSystemError(
                    got < 0 ? systemError(path) : path + QStringLiteral(" changed while it was being exported.")));
            if (la.write_data(a, buffer.data(), size_t(got)) != got)
                return std::unexpected(writeFailure(la, a, ARCHIVE_FATAL));
            left -= got;
        }
    }
    if ((status = la.write_close(a)) != ARCHIVE_OK)
        return std::unexpected(writeFailure(la, a, status));
    if (::fsync(fd) != 0)
        return std::unexpected(errno == ENOSPC || errno == EDQUOT
                ? BackupError::of(BackupError::Kind::exportDiskFull)
                : BackupError::fileSystemError(systemError(QStringLiteral("sync"))));
    return {};
}

// ---- import ----

struct Header {
    QString name;
    bool isFolder = false;
    qint64 size = -1; // what the archive declares it unpacks to; -1 when it does not say
};

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// The refusal of one header, or nothing when it is a plain file or folder with a plain relative name.
std::optional<BackupError> checkHeader(const ArchiveLibrary& la, archive_entry* entry, Header& header)
{
    const char* raw = la.entry_pathname_utf8(entry);
    if (!raw)
        raw = la.entry_pathname(entry);
    const QString name = raw ? QString::fromUtf8(raw) : QString();
    header.name = name;
    const auto refuse = [&](const char* reason) { return BackupError::unsafeEntry(QLatin1String(reason), name); };
    if (!raw || QString::fromUtf8(raw).toUtf8() != QByteArray(raw))
        return refuse("unreadable name");
    const mode_t type = la.entry_filetype(entry);
    if (la.entry_hardlink(entry) || la.entry_symlink(entry) || (type != AE_IFREG && type != AE_IFDIR))
        return refuse("not a plain file or folder");
    if (la.entry_is_encrypted(entry))
        return refuse("encrypted");
    header.isFolder = type == AE_IFDIR;
    if (!header.isFolder && la.entry_size_is_set(entry))
        header.size = std::max<qint64>(0, la.entry_size(entry));
    QString path = name;
    if (path.endsWith(u'/'))
        path.chop(1);
    if (path.isEmpty() || name.startsWith(u'/'))
        return refuse("absolute or empty name");
    if (std::any_of(name.cbegin(), name.cend(), isControl))
        return refuse("control characters in the name");
    for (const QString& part : path.split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return refuse("name leaves its folder");
        // No file system here takes a longer name: refused before anything is written.
        if (encoded(part).size() > NAME_MAX)
            return refuse("name too long");
    }
    return std::nullopt;
}

QString comparable(QString name)
{
    if (name.endsWith(u'/'))
        name.chop(1);
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

struct Survey {
    std::vector<Header> headers;
    QString root; // "Gloamer/" or ""
    qint64 declared = 0; // the bytes the entries under the root say they unpack to
};

std::expected<void, BackupError> openArchive(const ArchiveLibrary& la, archive* a, const QString& path)
{
    la.read_support_format_zip(a);
    // A pipe or device chosen as the backup would hold the import for good, or never end.
    if (const auto opened = RegularFile::open(path); !opened)
        return std::unexpected(BackupError::fileSystemError(QStringLiteral("%1: %2").arg(path, opened.error())));
    const int status = la.read_open_filename(a, encoded(path).constData(), 256 * 1024);
    if (status != ARCHIVE_OK)
        return std::unexpected(archiveError(la, a, status));
    return {};
}

quint64 little(const QByteArray& bytes, qsizetype at, int size)
{
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// libarchive reads a Unix FIFO, socket or device member of a zip as a regular file; the central
// directory still says what it was. Nothing when every member is a plain file, folder or untyped, or
// when the directory can't be found (the archive library then reports the damage).
std::optional<BackupError> refuseSpecialMembers(const QString& path)
{
    auto opened = RegularFile::open(path);
    QFile file;
    if (!opened || !file.open(opened->file.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return std::nullopt;
    const qint64 size = opened->info.st_size;
    const qint64 tailStart = std::max<qint64>(0, size - (65'535 + 22));
    file.seek(tailStart);
    const QByteArray tail = file.read(size - tailStart);
    const qsizetype end = tail.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    if (end < 0 || end + 22 > tail.size())
        return std::nullopt;
    quint64 count = little(tail, end + 10, 2);
    quint64 length = little(tail, end + 12, 4);
    quint64 offset = little(tail, end + 16, 4);
    if ((count == 0xFFFF || length == 0xFFFF'FFFF || offset == 0xFFFF'FFFF) && end >= 20
        && tail.mid(end - 20, 4) == QByteArrayLiteral("PK\x06\x07")) {
        file.seek(qint64(little(tail, end - 20 + 8, 8)));
        const QByteArray record = file.read(56);
        if (record.size() < 56 || !record.startsWith(QByteArrayLiteral("PK\x06\x06")))
            return std::nullopt;
        count = little(record, 32, 8);
        length = little(record, 40, 8);
        offset = little(record, 48, 8);
    }
    if (offset + length > quint64(size) || !file.seek(qint64(offset)))
        return std::nullopt;
    const QByteArray directory = file.read(qint64(length));
    qsizetype at = 0;
    for (quint64 i = 0; i < count && at + 46 <= directory.size(); ++i) {
        if (little(directory, at, 4) != 0x02014b50)
            return std::nullopt;
        const int system = quint8(directory.at(at + 5));
        const qsizetype nameLength = qsizetype(little(directory, at + 28, 2));
        const qsizetype rest = nameLength + qsizetype(little(directory, at + 30, 2) + little(directory, at + 32, 2));
        const quint32 type = (quint32(little(directory, at + 38, 4)) >> 16) & 0170000;
        if (system == 3 && type != 0 && type != 0100000 && type != 0040000)
            return BackupError::unsafeEntry(
                QStringLiteral("not a plain file or folder"), QString::fromUtf8(directory.mid(at + 46, nameLength)));
        at += 46 + rest;
    }
    return std::nullopt;
}

// Every header, checked before anything is written.
std::expected<Survey, BackupError> survey(
    const ArchiveLibrary& la, const QString& path, const Limits& limits, const Cancelled& cancelled)
{
    ArchiveReader reader(la.read_new(), {la.read_free});
    archive* a = reader.get();
    if (auto opened = openArchive(la, a, path); !opened)
        return std::unexpected(opened.error());
    Survey result;
    QHash<QString, QString> seen; // comparable name -> name
    QSet<QString> files;
    archive_entry* entry = nullptr;
    int status;
    while ((status = la.read_next_header(a, &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        if (cancelled && cancelled())
            return std::unexpected(stopped());
        Header header;
        if (auto refusal = checkHeader(la, entry, header))
            return std::unexpected(*refusal);
        if (qint64(result.headers.size()) >= limits.maxEntries)
            return std::unexpected(BackupError::unsafeEntry(QStringLiteral("too many entries"), header.name));
        const QString key = comparable(header.name);
        if (seen.contains(key))
            return std::unexpected(BackupError::unsafeEntry(QStringLiteral("names that clash"), header.name));
        seen.insert(key, header.name);
        if (!header.isFolder)
            files.insert(key);
        result.headers.push_back(header);
    }
    if (status != ARCHIVE_EOF)
        return std::unexpected(readError(la, a, status));
    if (auto refusal = refuseSpecialMembers(path))
        return std::unexpected(*refusal);
    for (const Header& header : result.headers) {
        const QString key = comparable(header.name);
        for (qsizetype slash = key.indexOf(u'/'); slash > 0; slash = key.indexOf(u'/', slash + 1))
            if (files.contains(key.left(slash)))
                return std::unexpected(
                    BackupError::unsafeEntry(QStringLiteral("a file used as a folder"), header.name));
    }
    const QString top = QLatin1String(topFolder);
    const bool hasTop = std::any_of(result.headers.begin(), result.headers.end(), [&](const Header& h) {
        return (h.isFolder && (h.name == top || h.name == top + u'/')) || h.name.startsWith(top + u'/');
    });
    result.root = hasTop ? top + u'/' : QString();
    const bool hasStore = std::any_of(result.headers.begin(), result.headers.end(), [&](const Header& h) {
        return !h.isFolder && std::any_of(std::begin(storeFiles), std::end(storeFiles), [&](const char* file) {
            return h.name == result.root + QLatin1String(file);
        });
    });
    if (!hasStore)
        return std::unexpected(BackupError::of(BackupError::Kind::notAGloamerBackup));
    // What the archive says it unpacks to is refused before a byte is inflated; unpacking then holds
    // it to its word.
    for (const Header& header : result.headers) {
        if (header.size < 0 || !header.name.startsWith(result.root))
            continue;
        result.declared += header.size;
        if (result.declared > limits.maxBytes)
            return std::unexpected(BackupError::unsafeEntry(QStringLiteral("larger than allowed"), header.name));
    }
    if (result.declared > limits.room)
        return std::unexpected(diskTooFull(result.declared, limits));
    return result;
}

// Opens (making it when missing) the folder `name` inside `parent`, never through a link.
FileHandle enterFolder(int parent, const QByteArray& name)
{
    if (::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return FileHandle(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::expected<void, BackupError> unpack(const ArchiveLibrary& la, const QString& path, const Survey& survey,
    int dataFd, const Limits& limits, const Cancelled& cancelled, const Progress& progress)
{
    const QString& root = survey.root;
    ArchiveReader reader(la.read_new(), {la.read_free});
    archive* a = reader.get();
    if (auto opened = openArchive(la, a, path); !opened)
        return std::unexpected(opened.error());
    std::vector<char> buffer(256 * 1024);
    qint64 unpacked = 0;
    qint64 reported = -1;
    const auto report = [&](bool always) {
        // Every 4 MiB is often enough for a bar and rare enough to cost nothing.
        if (progress && (always || unpacked - reported >= (qint64(4) << 20))) {
            reported = unpacked;
            progress(unpacked, std::max(unpacked, survey.declared));
        }
    };
    report(true);
    qint64 count = 0;
    archive_entry* entry = nullptr;
    int status;
    while ((status = la.read_next_header(a, &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        if (cancelled && cancelled())
            return std::unexpected(stopped());
        // The archive is read a second time: it must not have changed into something the survey refused.
        Header header;
        if (auto refusal = checkHeader(la, entry, header))
            return std::unexpected(*refusal);
        if (++count > limits.maxEntries)
            return std::unexpected(BackupError::unsafeEntry(QStringLiteral("too many entries"), header.name));
        if (!header.name.startsWith(root))
            continue;
        QString relative = header.name.mid(root.size());
        if (relative.endsWith(u'/'))
            relative.chop(1);
        if (relative.isEmpty())
            continue;
        const QStringList parts = relative.split(u'/');
        std::vector<FileHandle> chain;
        int folder = dataFd;
        const qsizetype folders = header.isFolder ? parts.size() : parts.size() - 1;
        for (qsizetype i = 0; i < folders; ++i) {
            chain.push_back(enterFolder(folder, encoded(parts.at(i))));
            if (!chain.back())
                return std::unexpected(writeError(header.name));
            folder = chain.back().get();
        }
        if (header.isFolder)
            continue;
        FileHandle file(::openat(
            folder, encoded(parts.last()).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file || ::fchmod(file.get(), 0600) != 0)
            return std::unexpected(writeError(header.name));
        const qint64 declared = !header.isFolder && la.entry_size_is_set(entry) ? la.entry_size(entry) : -1;
        qint64 inflated = 0;
        for (;;) {
            if (cancelled && cancelled())
                return std::unexpected(stopped());
            const la_ssize_t got = la.read_data(a, buffer.data(), buffer.size());
            if (got < 0)
                return std::unexpected(readError(la, a, int(got)));
            if (got == 0)
                break;
            // The bytes really inflated are held to what the archive declared and to the limits before
            // they are written, so no more than the limit ever reaches the disk.
            inflated += got;
            unpacked += got;
            if (declared >= 0 && inflated > declared)
                return std::unexpected(
                    BackupError::unsafeEntry(QStringLiteral("larger than the archive says"), header.name));
            if (unpacked > limits.maxBytes)
                return std::unexpected(BackupError::unsafeEntry(QStringLiteral("larger than allowed"), header.name));
            if (unpacked > limits.room)
                return std::unexpected(diskTooFull(std::max(unpacked, survey.declared), limits));
            for (la_ssize_t done = 0; done < got;) {
                const ssize_t wrote = ::write(file.get(), buffer.data() + done, size_t(got - done));
                if (wrote < 0 && errno == EINTR)
                    continue;
                if (wrote <= 0)
                    return std::unexpected(writeError(header.name, wrote < 0 ? errno : ENOSPC));
                done += wrote;
            }
            report(false);
        }
    }
    if (status != ARCHIVE_EOF)
        return std::unexpected(readError(la, a, status));
    report(true);
    return {};
}

QString realParent(const QString& dataDirectory)
{
    return QFileInfo(liveFolder(dataDirectory)).absolutePath();
}

} // namespace

Limits Limits::forDataFolder(const QString& dataDirectory)
{
    Limits limits;
    limits.maxBytes = std::max(8 * gib, 2 * dataDirectorySize(dataDirectory));
    struct statvfs space { };
    if (::statvfs(encoded(realParent(dataDirectory)).constData(), &space) == 0) {
        limits.freeBytes = qint64(space.f_bavail) * qint64(space.f_frsize);
        limits.room = std::max<qint64>(0, limits.freeBytes - reserve);
    }
    return limits;
}

std::expected<void, BackupError> exportData(
    const QString& dataDirectory, const QString& destination, const Cancelled& cancelled)
{
    const QFileInfo data(dataDirectory);
    if (!data.isDir())
        return std::unexpected(BackupError::of(BackupError::Kind::nothingToExport));
    const QString realData = data.canonicalFilePath();
    const QString realFolder = QFileInfo(QFileInfo(destination).absolutePath()).canonicalFilePath();
    if (realFolder.isEmpty())
        return std::unexpected(
            BackupError::fileSystemError(systemError(QFileInfo(destination).absolutePath(), ENOENT)));
    if (isInside(realFolder, realData))
        return std::unexpected(BackupError::of(BackupError::Kind::insideDataFolder));
    return writeZip(realData, QLatin1String(topFolder), destination, cancelled);
}

std::expected<void, BackupError> writeZip(
    const QString& folder, const QString& topName, const QString& destination, const Cancelled& cancelled)
{
    const auto library = archiveLibrary();
    if (!library)
        return std::unexpected(library.error());
    FileHandle file(
        ::open(encoded(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return std::unexpected(BackupError::fileSystemError(systemError(destination)));
    auto written = writeArchive(**library, folder, topName, file.get(), cancelled);
    if (!written)
        ::unlink(encoded(destination).constData());
    return written;
}

std::expected<StagedImport, BackupError> stageImport(const QString& archive, const QString& dataDirectory,
    const Limits& limits, const Cancelled& cancelled, const Progress& progress)
{
    const auto library = archiveLibrary();
    if (!library)
        return std::unexpected(library.error());
    const QString parent = realParent(dataDirectory);
    // A quit during an earlier import leaves its staging folder; nothing else refers to it.
    for (const QString& name :
        QDir(parent).entryList({QLatin1String(stagingPrefix) + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks))
        QDir(parent + u'/' + name).removeRecursively();

    auto surveyed = survey(**library, archive, limits, cancelled);
    if (!surveyed)
        return std::unexpected(surveyed.error());

    StagedImport staged;
    staged.stagingFolder
        = parent + u'/' + QLatin1String(stagingPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
    staged.data = staged.stagingFolder + u'/' + QLatin1String(topFolder);
    if (::mkdir(encoded(staged.stagingFolder).constData(), 0700) != 0)
        return std::unexpected(writeError(staged.stagingFolder));
    const auto fail = [&](BackupError error) -> std::expected<StagedImport, BackupError> {
        QDir(staged.stagingFolder).removeRecursively();
        return std::unexpected(std::move(error));
    };
    if (::mkdir(encoded(staged.data).constData(), 0700) != 0)
        return fail(writeError(staged.data));
    FileHandle dataFd(::open(encoded(staged.data).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dataFd)
        return fail(BackupError::fileSystemError(systemError(staged.data)));
    if (auto unpacked = unpack(**library, archive, *surveyed, dataFd.get(), limits, cancelled, progress); !unpacked)
        return fail(unpacked.error());
    return staged;
}

QString liveFolder(const QString& dataDirectory)
{
    QString path = QFileInfo(dataDirectory).absoluteFilePath();
    // A link is followed name by name, so that one whose target is missing still says where the data
    // belongs; a loop of links is given up on and the path taken as it is.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo link(path);
        if (!link.isSymLink())
            break;
        path = QFileInfo(link.symLinkTarget()).absoluteFilePath();
    }
    const QFileInfo folder(path);
    const QString parent = QFileInfo(folder.absolutePath()).canonicalFilePath();
    return (parent.isEmpty() ? folder.absolutePath() : parent) + u'/' + folder.fileName();
}

qint64 dataDirectorySize(const QString& dataDirectory)
{
    if (!QFileInfo(dataDirectory).isDir())
        return 0;
    qint64 total = 0;
    for (const Walked& item : walk(dataDirectory)) {
        struct stat info { };
        if (!item.isFolder && ::lstat(encoded(dataDirectory + u'/' + item.relative).constData(), &info) == 0)
            total += info.st_size;
    }
    return total;
}

} // namespace gloamer::BackupService
