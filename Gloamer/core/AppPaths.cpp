#include "core/AppPaths.h"

#include "core/DebugLog.h"
#include "platform/AtomicFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <expected>
#include <sys/stat.h>
#include <unistd.h>

namespace gloamer {

namespace {

std::atomic<bool> runningTests{false};

const QString category = QStringLiteral("migration");

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool existsAtPath(const QString& path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0;
}

// Whether a folder exists and holds anything. A folder that cannot be listed counts as holding data,
// so the move below never clobbers it.
bool hasContent(const QString& dir)
{
    if (!existsAtPath(dir))
        return false;
    DIR* handle = ::opendir(native(dir).constData());
    if (!handle) {
        DebugLog::shared().error(category,
            "could not list " + QFileInfo(dir).fileName() + " (" + systemError(errno)
                + ") - assuming it HAS data so the migration never clobbers it");
        return true;
    }
    bool any = false;
    while (const dirent* entry = ::readdir(handle)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            any = true;
            break;
        }
    }
    ::closedir(handle);
    return any;
}

std::expected<void, QString> rename(const QString& from, const QString& to)
{
    if (::rename(native(from).constData(), native(to).constData()) == 0)
        return {};
    return std::unexpected(systemError(errno));
}

void removeTree(const QString& path)
{
    QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else if (existsAtPath(path))
        QFile::remove(path);
}

// Copies a folder tree, keeping file modes and symbolic links as they are.
std::expected<void, QString> copyTree(const QString& from, const QString& to)
{
    struct stat st;
    if (::stat(native(from).constData(), &st) != 0)
        return std::unexpected(systemError(errno));
    if (::mkdir(native(to).constData(), st.st_mode & 07777) != 0)
        return std::unexpected(
            QStringLiteral("could not create %1: %2").arg(QFileInfo(to).fileName(), systemError(errno)));
    const QDir source(from);
    const auto entries = source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString target = to + u'/' + entry.fileName();
        if (entry.isSymLink()) {
            char buffer[4096];
            const ssize_t n = ::readlink(native(entry.filePath()).constData(), buffer, sizeof buffer - 1);
            if (n < 0 || ::symlink(QByteArray(buffer, n).constData(), native(target).constData()) != 0)
                return std::unexpected(
                    QStringLiteral("could not copy %1: %2").arg(entry.fileName(), systemError(errno)));
        } else if (entry.isDir()) {
            if (auto copied = copyTree(entry.filePath(), target); !copied)
                return copied;
        } else {
            QFile file(entry.filePath());
            if (!file.copy(target))
                return std::unexpected(
                    QStringLiteral("could not copy %1: %2").arg(entry.fileName(), file.errorString()));
        }
    }
    return {};
}

} // namespace

bool AppPaths::isRunningTests()
{
    return runningTests.load(std::memory_order_relaxed);
}

void AppPaths::setRunningTests(bool running)
{
    runningTests.store(running, std::memory_order_relaxed);
}

QString AppPaths::dataDirectoryIn(const QString& base)
{
    return base + "/Gloamer";
}

QString AppPaths::prepareDataDirectory(const QString& base, bool moveLegacy)
{
    const QString dir = dataDirectoryIn(base);
    if (moveLegacy)
        migrateLegacyDirectory(base);
    // A failure shows up later, as unreadable files and failed saves of the stores.
    makePrivateDirectory(dir);
    return dir;
}

void AppPaths::removeInterruptedWrites(const QString& dataDirectory)
{
    // Store files and the copies kept of them ("folders.json.pre-v2.bak") in the data folder; the
    // picture files "<UUID>.png" in the images folder.
    const auto storeFile = [](QStringView target) { return target.endsWith(u".json") || target.contains(u".json."); };
    const auto imageFile = [](QStringView target) {
        return target.size() == 40 && target.endsWith(u".png") && !QUuid::fromString(target.first(36)).isNull();
    };
    // The history's large texts "<UUID>.txt" in the texts folder.
    const auto textFile = [](QStringView target) {
        return target.size() == 40 && target.endsWith(u".txt") && !QUuid::fromString(target.first(36)).isNull();
    };
    const int removed = AtomicFileWriter::removeLeftovers(dataDirectory, storeFile)
        + AtomicFileWriter::removeLeftovers(dataDirectory + QStringLiteral("/images"), imageFile)
        + AtomicFileWriter::removeLeftovers(dataDirectory + QStringLiteral("/texts"), textFile);
    if (removed > 0)
        DebugLog::shared().warn(QStringLiteral("store"),
            QStringLiteral("removed %1 temporary file(s) of saves that did not finish").arg(removed));
}

QString AppPaths::testSupportDirectory()
{
    static const QString dir = QDir::tempPath() + "/gloamer-tests-" + QString::number(::getpid());
    return dir;
}

QString AppPaths::userDataBase()
{
    // GenericDataLocation honours XDG_DATA_HOME and falls back to ~/.local/share.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + "/.local/share";
    return base;
}

bool AppPaths::makePrivateDirectory(const QString& dir)
{
    const QFileInfo info(dir);
    QDir().mkpath(info.absolutePath());
    // Made 0700 from the start (not chmod'ed later), so no other user ever sees a clipboard history;
    // an existing folder, such as a moved legacy one, is tightened to the same mode.
    if (::mkdir(native(dir).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    if (!QFileInfo(dir).isDir())
        return false;
    ::chmod(native(dir).constData(), 0700);
    return true;
}

void AppPaths::migrateLegacyDirectory(const QString& base)
{
    migrateLegacyDirectory(base, [](const QString& from, const QString& to) { return rename(from, to); });
}

void AppPaths::migrateLegacyDirectory(const QString& base, const FolderMove& move)
{
    const QString current = base + "/Gloamer";
    const QString legacy = base + "/Larkspindle";
    const QString incoming = base + "/Gloamer.incoming";
    const QString parked = base + "/Larkspindle.pre-rename";
    auto& log = DebugLog::shared();

    if (!hasContent(legacy))
        return;
    if (hasContent(current)) {
        log.warn(category,
            QStringLiteral("both Gloamer and Larkspindle hold data - keeping Gloamer, leaving the legacy "
                           "folder untouched"));
        return;
    }
    if (existsAtPath(current))
        ::rmdir(native(current).constData()); // empty, as checked above

    const auto moved = move(legacy, current);
    if (moved) {
        log.info(category, [] { return QStringLiteral("moved Larkspindle data directory to Gloamer"); });
        return;
    }
    log.warn(category, "move failed (" + moved.error() + ") - falling back to copy");

    const auto copyFailed = [&](const QString& error) {
        log.error(category, "copy failed (" + error + ") - legacy data left untouched, will retry next launch");
        removeTree(incoming);
    };
    removeTree(incoming);
    if (const auto copied = copyTree(legacy, incoming); !copied)
        return copyFailed(copied.error());
    if (!hasContent(incoming)) {
        log.error(category, QStringLiteral("copy produced an empty Gloamer - keeping legacy data in place"));
        removeTree(incoming);
        return;
    }
    if (existsAtPath(current))
        ::rmdir(native(current).constData());
    if (const auto placed = rename(incoming, current); !placed)
        return copyFailed(placed.error());
    if (!existsAtPath(parked))
        (void)rename(legacy, parked);
    log.info(category, [] {
        return QStringLiteral("copied Larkspindle data to Gloamer; legacy folder parked as Larkspindle.pre-rename");
    });
}

} // namespace gloamer
