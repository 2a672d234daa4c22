#pragma once

#include <QString>

namespace gloamer {

// Why an export or an import did not happen; `description()` is the text of the alert.
struct BackupError {
    enum class Kind {
        archive, // the archive library failed: its status and message
        notAGloamerBackup,
        unsafe, // an entry that could write outside the data or hide as something else
        nothingToExport,
        insideDataFolder, // the export would land in the folder it archives
        fileSystem, // a file operation failed: its message
        damaged, // the archive opened but could not be read to its end: the library's message
        diskFull, // the unpacked backup does not fit beside the data: what it needs and what is free
        exportDiskFull, // the disk filled up while the archive was written
        cancelled, // the user stopped the import
        unreadableStore, // a store file of the backup that this version cannot read: its name
    };
    Kind kind = Kind::fileSystem;
    int status = 0;
    QString message; // archive, fileSystem: the cause; unsafe: the reason
    QString entry; // unsafe: the entry's name as the archive holds it; unreadableStore: the file's name

    static BackupError archiveStep(int status, QString message)
    {
        return {Kind::archive, status, std::move(message), {}};
    }
    static BackupError unsafeEntry(QString reason, QString entry)
    {
        return {Kind::unsafe, 0, std::move(reason), std::move(entry)};
    }
    static BackupError fileSystemError(QString message) { return {Kind::fileSystem, 0, std::move(message), {}}; }
    static BackupError of(Kind kind) { return {kind, 0, {}, {}}; }
    static BackupError damagedArchive(QString message) { return {Kind::damaged, 0, std::move(message), {}}; }
    static BackupError noRoom(QString message) { return {Kind::diskFull, 0, std::move(message), {}}; }
    static BackupError unreadable(QString file) { return {Kind::unreadableStore, 0, {}, std::move(file)}; }

    QString description() const;
    bool operator==(const BackupError&) const = default;
};

// A name from an archive as it may be shown: no control or bidirectional-override characters (each
// becomes U+FFFD) and at most `maxLength` characters, elided in the middle. An alert cannot break a
// name inside a word, so the default fits the width of an alert. The caller still shows it as plain
// text.
QString displayableEntryName(const QString& name, int maxLength = 40);

} // namespace gloamer
