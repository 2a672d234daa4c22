#include "services/ImportSwap.h"

#include "core/DebugLog.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileHandle.h"
#include "platform/RegularFile.h"
#include "stores/StoreWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gloamer::ImportSwap {

namespace {

// Where the old data waits when the folders can't be exchanged in one step and are moved one by one.
constexpr const char* previousName = "previous";
// The unpacked backup's folder inside the staging folder; after the exchange it holds the old data.
constexpr const char* stagedName = "Gloamer";

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString systemError(const QString& what, int error = errno)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

bool exists(const QString& path)
{
    struct stat info { };
    return ::lstat(encoded(path).constData(), &info) == 0;
}

struct Places {
    QString parent;
    QString live;
    QString parked;
    QString journal;
};

// Everything happens beside the folder the data really lives in: through a data folder that is a
// link, the link's target is replaced and the old data parked beside it, on the same disk, so every
// step stays a rename and the link keeps pointing where the user put the data.
Places placesOf(const QString& dataDirectory)
{
    Places places;
    places.live = BackupService::liveFolder(dataDirectory);
    places.parent = QFileInfo(places.live).absolutePath();
    places.parked = places.live + QStringLiteral(".pre-import-backup");
    places.journal = places.live + QStringLiteral(".import-journal");
    return places;
}

void syncFolder(const QString& path)
{
    FileHandle folder(::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        ::fsync(folder.get());
}

bool rename(const QString& from, const QString& to, unsigned flags = 0)
{
    return ::renameat2(AT_FDCWD, encoded(from).constData(), AT_FDCWD, encoded(to).constData(), flags) == 0;
}

// Exchanges the two folders in one step; where the file system refuses that, in three renames whose
// every intermediate state the journal's recovery understands.
bool exchange(const QString& staged, const QString& live, const QString& previous)
{
    if (rename(staged, live, RENAME_EXCHANGE))
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    if (!rename(live, previous, RENAME_NOREPLACE))
        return false;
    if (!rename(staged, live, RENAME_NOREPLACE)) {
        rename(previous, live, RENAME_NOREPLACE);
        return false;
    }
    return rename(previous, staged, RENAME_NOREPLACE);
}

struct Journal {
    QString staging;
    QString marker;
};

std::optional<Journal> readJournal(const Places& places)
{
    const auto bytes = RegularFile::read(places.journal);
    if (!bytes)
        return std::nullopt;
    Journal journal;
    for (const QByteArray& line : bytes->split('\n')) {
        if (line.startsWith("staging="))
            journal.staging = QFile::decodeName(line.mid(8));
        else if (line.startsWith("marker="))
            journal.marker = QString::fromUtf8(line.mid(7));
    }
    // Only a staging folder of ours beside the data, and a marker name without a path, are trusted.
    const QFileInfo staging(journal.staging);
    if (staging.absolutePath() != places.parent
        || !staging.fileName().startsWith(QLatin1String(BackupService::stagingPrefix))
        || !journal.marker.startsWith(QStringLiteral(".gloamer-import-")) || journal.marker.contains(u'/'))
        return Journal{};
    return journal;
}

void removeJournal(const Places& places, bool sync = true)
{
    ::unlink(encoded(places.journal).constData());
    if (sync)
        syncFolder(places.parent);
}

// The swap went through: the old data is parked, the marker goes.
void finish(const Places& places, const Journal& journal)
{
    const QString old = journal.staging + QStringLiteral("/") + QLatin1String(stagedName);
    const QString previous = journal.staging + u'/' + QLatin1String(previousName);
    const QString source = exists(old) ? old : previous;
    if (exists(source)) {
        QDir(places.parked).removeRecursively();
        rename(source, places.parked, RENAME_NOREPLACE);
    }
    ::unlink(encoded(places.live + u'/' + journal.marker).constData());
    syncFolder(places.parent);
}

} // namespace

QString parkedPath(const QString& dataDirectory)
{
    return placesOf(dataDirectory).parked;
}
QString journalPath(const QString& dataDirectory)
{
    return placesOf(dataDirectory).journal;
}

std::expected<void, BackupError> swapIn(
    const BackupService::StagedImport& staged, const QString& dataDirectory, const Faults& faults)
{
    const Places places = placesOf(dataDirectory);
    const auto failAt = [&](Step step) { return faults.failAt && faults.failAt(step); };
    const auto crashAt = [&](Step step) { return faults.crashAt && faults.crashAt(step); };
    const auto crashed = [] { return std::unexpected(BackupError::fileSystemError(QStringLiteral("crashed"))); };
    const auto cleanUp = [&](const QString& message) -> std::expected<void, BackupError> {
        removeJournal(places);
        QDir(staged.stagingFolder).removeRecursively();
        return std::unexpected(BackupError::fileSystemError(message));
    };

    Journal journal{
        staged.stagingFolder, QStringLiteral(".gloamer-import-") + QUuid::createUuid().toString(QUuid::Id128)};
    {
        FileHandle marker(::open(encoded(staged.data + u'/' + journal.marker).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!marker)
            return cleanUp(systemError(staged.data));
        // One sync of the whole file system: every unpacked file is on disk before the journal says so.
        if (::syncfs(marker.get()) != 0)
            return cleanUp(systemError(QStringLiteral("sync")));
    }
    if (crashAt(Step::journal))
        return crashed();
    const QByteArray text = "staging=" + encoded(journal.staging) + "\nmarker=" + journal.marker.toUtf8() + "\n";
    if (failAt(Step::journal))
        return cleanUp(QStringLiteral("Couldn't record the import."));
    // The journal is on disk, folder entry included, before anything moves. The moves themselves need
    // no sync of their own: whichever of them a crash loses, the journal's recovery reads the marker.
    if (auto written = AtomicFileWriter::write(places.journal, text, 0600); !written)
        return cleanUp(written.error());

    if (crashAt(Step::exchange))
        return crashed();
    const bool hadData = exists(places.live);
    const QString previous = staged.stagingFolder + u'/' + QLatin1String(previousName);
    if (failAt(Step::exchange))
        return cleanUp(QStringLiteral("Couldn't put the backup in place."));
    if (!(hadData ? exchange(staged.data, places.live, previous) : rename(staged.data, places.live, RENAME_NOREPLACE)))
        return cleanUp(systemError(QStringLiteral("Couldn't put the backup in place")));

    const auto undo = [&](const QString& message) {
        // Back to the old data, through the same exchange; a first import simply moves the new data away.
        if (hadData)
            exchange(staged.data, places.live, previous);
        else
            rename(places.live, staged.data, RENAME_NOREPLACE);
        syncFolder(places.parent);
        return cleanUp(message);
    };
    if (crashAt(Step::park))
        return crashed();
    if (failAt(Step::park))
        return undo(QStringLiteral("Couldn't keep the previous data."));
    if (hadData) {
        // The copy an earlier import kept goes with the staging folder; deleting it here would hold
        // the main thread for as long as deleting all that data takes.
        const QString discarded = staged.stagingFolder + QStringLiteral("/discarded");
        const bool hadParked = exists(places.parked);
        if (hadParked && !rename(places.parked, discarded, RENAME_NOREPLACE))
            return undo(systemError(QStringLiteral("Couldn't set aside the copy kept by the previous import")));
        if (!rename(staged.data, places.parked, RENAME_NOREPLACE)) {
            const QString error = systemError(QStringLiteral("Couldn't keep the previous data"));
            if (hadParked)
                rename(discarded, places.parked, RENAME_NOREPLACE);
            return undo(error);
        }
    }

    if (crashAt(Step::finish))
        return crashed();
    // The moves reach the disk before the import is called done: a power cut before the file system's
    // next commit would otherwise find the journal without the exchange and give the old data back.
    syncFolder(staged.stagingFolder);
    syncFolder(places.parent);
    ::unlink(encoded(places.live + u'/' + journal.marker).constData());
    syncFolder(places.live);
    removeJournal(places);
    return {};
}

void discardStaging(const BackupService::StagedImport& staged)
{
    QDir(staged.stagingFolder).removeRecursively();
}

std::expected<void, BackupError> replaceLiveData(const BackupService::StagedImport& staged,
    const QString& dataDirectory, StoreWriter& writer, const std::function<void()>& reload)
{
    StoreWriterHold hold = writer.hold();
    auto swapped = swapIn(staged, dataDirectory);
    if (!swapped)
        return swapped;
    hold.discardQueued();
    if (reload)
        reload();
    return {};
}

bool recover(const QString& dataDirectory)
{
    const Places places = placesOf(dataDirectory);
    if (!exists(places.journal))
        return false;
    const auto journal = readJournal(places);
    if (journal && !journal->staging.isEmpty()) {
        const QString previous = journal->staging + u'/' + QLatin1String(previousName);
        if (exists(places.live + u'/' + journal->marker)) {
            finish(places, *journal);
            DebugLog::shared().warn(QStringLiteral("import"), QStringLiteral("finished an interrupted import"));
        } else {
            if (!exists(places.live) && exists(previous))
                rename(previous, places.live, RENAME_NOREPLACE);
            DebugLog::shared().warn(QStringLiteral("import"), QStringLiteral("undid an interrupted import"));
        }
        QDir(journal->staging).removeRecursively();
    }
    removeJournal(places);
    return true;
}

} // namespace gloamer::ImportSwap
