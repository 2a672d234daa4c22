#pragma once

#include "services/BackupError.h"

#include <QString>

#include <atomic>
#include <expected>
#include <functional>

namespace gloamer {

// The backup archive: a zip holding the data folder as "Gloamer/" with its regular files and folders,
// nothing else. Works on files only, never on a store object; the caller flushes and holds the store
// writer around it. Export and staging may run on a worker thread; the swap (ImportSwap) may not.
namespace BackupService {

struct Limits {
    qint64 maxEntries = 100'000;
    // Unpacked bytes, counted while inflating.
    qint64 maxBytes = 0;

    // max(8 GiB, twice the data folder), but never more than the free space beside it less 1 GiB.
    static Limits forDataFolder(const QString& dataDirectory);
};

// Something to check between entries; true stops the work (the caller's quit).
using Cancelled = std::function<bool()>;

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
std::expected<StagedImport, BackupError> stageImport(
    const QString& archive, const QString& dataDirectory, const Limits& limits, const Cancelled& cancelled = {});

// The bytes of every regular file under the folder; 0 when it is missing. No links are followed.
qint64 dataDirectorySize(const QString& dataDirectory);

inline constexpr const char* stagingPrefix = "larkspin-import-";

} // namespace BackupService

} // namespace gloamer
