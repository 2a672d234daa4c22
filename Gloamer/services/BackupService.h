#pragma once

#include "services/BackupError.h"

#include <QString>

#include <atomic>
#include <expected>
#include <functional>
#include <limits>

namespace gloamer {

// The backup archive: a zip holding the data folder as "Gloamer/" with its regular files and folders,
// nothing else. Works on files only, never on a store object; the caller flushes and holds the store
// writer around it. Export and staging may run on a worker thread; the swap (ImportSwap) may not.
namespace BackupService {

struct Limits {
    qint64 maxEntries = 100'000;
    // The most a backup may unpack to; more is refused as unsafe. Checked against the sizes the archive
    // declares before anything is written, and against the bytes really inflated while unpacking.
    qint64 maxBytes = 0;
    // What the disk beside the data can take while keeping its reserve; more is refused as a full disk.
    qint64 room = std::numeric_limits<qint64>::max();
    // The free space the room was worked out from, for the message; negative when unknown.
    qint64 freeBytes = -1;

    // max(8 GiB, twice the data folder); the room is the free space beside it less 1 GiB.
    static Limits forDataFolder(const QString& dataDirectory);
};

// Something to check between entries and between chunks; true stops the work (the user's cancel or
// the caller's quit).
using Cancelled = std::function<bool()>;
// Bytes unpacked so far and the total the archive declares; called on the working thread, now and then.
using Progress = std::function<void(qint64 done, qint64 total)>;

// Writes the archive of `dataDirectory` to `destination`, a new file (created exclusively, mode 0600,
// synced). PNG files are stored as they are, the rest deflated fast. The file is removed when writing
// fails. Refuses a destination inside the data folder and a missing data folder.
std::expected<void, BackupError> exportData(
    const QString& dataDirectory, const QString& destination, const Cancelled& cancelled = {});

// The zip writer behind the export: `folder`'s regular files and folders under "<topName>/", into a
// new file at `destination` (exclusive, 0600, synced; removed on failure).
std::expected<void, BackupError> writeZip(
    const QString& folder, const QString& topName, const QString& destination, const Cancelled& cancelled = {});

struct StagedImport {
    QString stagingFolder; // "larkspin-import-<UUID>" beside the data folder, mode 0700
    QString data; // the unpacked data folder inside it
};

// Checks every header of `archive` before writing anything, then unpacks the chosen root (the
// "Gloamer" folder, else the top level) into a new staging folder beside `dataDirectory`. Leftover
// staging folders of earlier imports are removed first. On failure nothing is left behind.
std::expected<StagedImport, BackupError> stageImport(const QString& archive, const QString& dataDirectory,
    const Limits& limits, const Cancelled& cancelled = {}, const Progress& progress = {});

// The bytes of every regular file under the folder; 0 when it is missing. No links are followed.
qint64 dataDirectorySize(const QString& dataDirectory);

// The folder the data really lives in, as an absolute path without links: a data folder that is a
// link (to a folder on another disk, say) is followed, also when what it names is missing, so that
// an import unpacks and swaps beside the link's target, on its disk, and the link itself stays.
QString liveFolder(const QString& dataDirectory);

inline constexpr const char* stagingPrefix = "larkspin-import-";

} // namespace BackupService

} // namespace gloamer
