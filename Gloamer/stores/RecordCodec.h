#pragma once

#include <QDir>
#include <QFileInfo>

#include "model/ClipItem.h"
#include "core/DebugLog.h"
#include "model/Folder.h"
#include "model/SecretVerdict.h"
#include "core/StoreFile.h"
#include "model/Tag.h"

#include <QByteArray>
#include <QHash>
#include <QUuid>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

namespace gloamer {

class ClipRecordCache;

// Why a store file could not be read. The text names the record and key for the debug log; it
// never holds a stored value.
struct DecodeError {
    QString message;
};

// The JSON forms of clips, folders and tags. Writing streams straight from the values into compact
// JSON, keys in their fixed order, absent optionals left out (never null). Reading fails the whole
// array when one record fails; only an unreadable verdict is dropped instead.
namespace RecordCodec {

// The encoded bytes, or why encoding failed (a date that is not a finite number).
using Encoded = std::expected<QByteArray, QString>;

// The files that hold the texts of clips kept apart from their records ("<UUID>.txt" in the history's
// text folder), by clip id. Such a record names its file under "contentFileName" and holds an empty
// "content" and "displayValue"; the display value read back is the text trimmed of white space and
// line breaks at both ends, which is what the record's writer kept apart.
using TextFiles = QHash<QUuid, QString>;

// Where a history's records find the texts kept apart, and where the decode says which clip's text
// came from which file.
struct TextSource {
    QString folder;
    TextFiles* read = nullptr;
    QStringList* missing = nullptr; // the files named that are not there
};

// "history.json" and the like: an array of clip records. `include` picks the clips written; a large
// list is encoded on worker threads, so `include` must be safe to call from any thread.
Encoded encodeClips(const QList<ClipItem>& clips, const std::function<bool(const ClipItem&)>& include = {});
// The same bytes, handed to `output` piece by piece as they are made (a few hundred kilobytes at a
// time), for a save that must not hold the whole file in memory. After a failed append nothing more
// is written; the output tells that failure itself. With a cache, the records of clips unchanged since
// the file it kept are copied from that file, and the cache then holds the file being written (once it
// is in place); the bytes are the same either way.
std::expected<void, QString> writeClips(const QList<ClipItem>& clips,
    const std::function<bool(const ClipItem&)>& include, StoreFile::Output& output, ClipRecordCache* cache = nullptr,
    const TextFiles* textFiles = nullptr);
Encoded encodeClip(const ClipItem& clip);
Encoded encodeFolders(const QList<Folder>& folders);
Encoded encodeTags(const QList<Tag>& tags);
Encoded encodeVerdict(const SecretVerdict& verdict);

// Every clip read, from history or folder, has its command classification re-derived. With `texts`, a
// record naming a text file takes its text from there: a file that is missing drops the clip (logged),
// one that cannot be read fails the whole array. Without, such a record reads with an empty text.
std::expected<QList<ClipItem>, DecodeError> decodeClips(QByteArray bytes, const TextSource* texts = nullptr);
std::expected<ClipItem, DecodeError> decodeClip(QByteArray bytes);
std::expected<QList<Folder>, DecodeError> decodeFolders(QByteArray bytes);
std::expected<QList<Tag>, DecodeError> decodeTags(QByteArray bytes);
// Nothing when the object is not a readable verdict.
std::optional<SecretVerdict> decodeVerdict(QByteArray bytes);

// What a store does with a file that does not decode: logs why (never a stored value) and sets the file
// aside.
inline void setAsideUndecodable(const QString& path, const QString& label, const DecodeError& error)
{
    DebugLog::shared().error(QStringLiteral("store"), QStringLiteral("%1: cannot decode (%2)").arg(label, error.message));
    StoreFile::quarantine(path, label);
}

// How the stores load their file: nothing when the file layer has no bytes; a file that does not
// decode is logged (where it failed, never a stored value) and set aside, and gives nothing too.
// `unreadable`, when given, learns whether a file with content gave nothing (set aside or unreadable),
// so whoever relies on the store being complete can tell an empty store from a lost one.
template <typename Decode>
auto readStoreFile(const QString& path, const QString& label, Decode decode, bool* unreadable = nullptr)
    -> std::optional<typename decltype(decode(QByteArray()))::value_type>
{
    const QFileInfo before(path);
    // A folder that holds anything may hold the user's data too (a history put there by hand).
    const bool hadContent = before.isFile() ? before.size() > 0 : before.isDir() && !QDir(path).isEmpty();
    if (unreadable)
        *unreadable = false;
    auto bytes = StoreFile::read(path, label);
    if (!bytes) {
        if (unreadable)
            *unreadable = hadContent;
        return std::nullopt;
    }
    auto decoded = decode(std::move(*bytes));
    if (!decoded) {
        setAsideUndecodable(path, label, decoded.error());
        if (unreadable)
            *unreadable = true;
        return std::nullopt;
    }
    return std::move(*decoded);
}

} // namespace RecordCodec
} // namespace gloamer
