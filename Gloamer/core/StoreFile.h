#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QByteArrayView>

#include "platform/FileHandle.h"

#include <expected>
#include <functional>
#include <optional>

namespace gloamer {

// The one layer through which every JSON store file is read and written. Nothing here throws; every
// failure is written to the debug log (category "store", level error) and the caller carries on with
// what it holds in memory. Messages begin with the caller's label ("history", "folders", ...).
namespace StoreFile {

// A store's encoded value, or the description of why encoding failed (a non-finite number...).
using Encoded = std::expected<QByteArray, QString>;

// Where an encoder puts a file's bytes, piece by piece, as it makes them.
class Output {
public:
    virtual ~Output() = default;
    // False once the bytes can no longer be written; the encoder may then stop early.
    virtual bool append(QByteArrayView bytes) = 0;
    // Appends `length` bytes of the open file `from`, starting at `offset`; false as for `append`, and
    // when `from` holds fewer bytes there. A file output has the kernel copy them.
    virtual bool appendRange(int from, qint64 offset, qint64 length);
    // Asks for a handle on the file these bytes become: `kept` gets it once the file is in place, and
    // is never called when the save fails or the output makes no file.
    virtual void keepWritten(std::function<void(FileHandle)> kept);
};
// Encodes a store's value into an output, so that a large file never has to be whole in memory;
// the error says why the value could not be encoded.
using Encoder = std::function<std::expected<void, QString>(Output&)>;

// Replaces the file atomically (temporary file in the same folder, synced, renamed over the target),
// mode 0600. Missing folders are not created; a folder standing at the path is set aside first. On
// failure: logs "<label>: SAVE FAILED (<error>) - changes are not on disk" and leaves the file as it
// was; the store then tells its owner, which posts "Gloamer.storeSaveFailed". A file that `read` could
// not read nor set aside is never replaced (the save fails). Returns whether the bytes are on disk.
bool write(const Encoded& encoded, const QString& path, const QString& label);

// `write` in two halves, for a caller that writes on one thread and reports on another: `replace`
// puts the bytes in place under the same rules and answers why it could not (it reports no failure);
// `reportSaveFailure` logs that error, as a failed `write` does. A folder found at the path (and a
// link to one) is first set aside as "<name>.unreadable-<stamp>", as `read` does, and logged under
// `label` (the file's name when none is given).
std::expected<void, QString> replace(const Encoded& encoded, const QString& path, const QString& label = {});
// The same for a value encoded piece by piece: what it writes goes to the temporary file as it comes.
std::expected<void, QString> replace(const Encoder& encode, const QString& path, const QString& label = {});
void reportSaveFailure(const QString& label, const QString& error);

// Spare capacity after the bytes of every file read here: a parser that pads its buffer (RapidJSON's
// vectorised scans) then pads in place instead of copying the whole file.
inline constexpr qsizetype readSlack = 16;

// An uninitialised buffer of `size` bytes with `readSlack` spare capacity, to read a whole file into.
// A large one is backed by huge pages where the system allows it: filling tens of megabytes page by
// page costs thousands of page faults, more than parsing them.
QByteArray readBuffer(qsizetype size);

// The file's bytes; nothing when it is absent or empty (silently). A file that exists but cannot be
// read is set aside as "<name>.unreadable-<stamp>" so the store's next save cannot destroy it, and
// nothing is returned; when it cannot be set aside, saves to it are refused while it stands there. A
// folder at the path (or a link to one) is set aside the same way, whole, with what it holds.
std::optional<QByteArray> read(
    const QString& path, const QString& label, const QDateTime& now = QDateTime::currentDateTimeUtc());

// Sets an undecodable store file aside as "<name>.corrupt-<stamp>" (stamp: UTC ISO 8601 with "-" for
// ":"); when that name is taken, "<name>.corrupt-<stamp>-2", "-3"... so no quarantine replaces another.
// Moves it, else copies it and removes the original. Returns the new path, or nothing when it could
// not be preserved (the file then stays in place).
std::optional<QString> quarantine(
    const QString& path, const QString& label, const QDateTime& now = QDateTime::currentDateTimeUtc());

// Takes a one-time copy at "<path><suffix>" before a rewrite that drops data. True when the caller may
// go on: nothing to back up, a backup already there (never replaced), or the copy succeeded.
bool backup(const QString& path, const QString& suffix, const QString& label);

// "2025-01-02T03-04-05Z" for 03:04:05 UTC on 2 January 2025.
QString timeStamp(const QDateTime& time);

} // namespace StoreFile

} // namespace gloamer
