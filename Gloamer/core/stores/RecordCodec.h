#pragma once

#include "core/ClipItem.h"
#include "core/Folder.h"
#include "core/SecretVerdict.h"
#include "core/Tag.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <functional>

namespace gloamer {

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

// "history.json" and the like: an array of clip records. `include` picks the clips written; a large
// list is encoded on worker threads, so `include` must be safe to call from any thread.
Encoded encodeClips(const QList<ClipItem> &clips,
                       const std::function<bool(const ClipItem &)> &include = {});
Encoded encodeClip(const ClipItem &clip);
Encoded encodeFolders(const QList<Folder> &folders);
Encoded encodeTags(const QList<Tag> &tags);
Encoded encodeVerdict(const SecretVerdict &verdict);

// Every clip read, from history or folder, has its command classification re-derived.
std::expected<QList<ClipItem>, DecodeError> decodeClips(QByteArray bytes);
std::expected<ClipItem, DecodeError> decodeClip(QByteArray bytes);
std::expected<QList<Folder>, DecodeError> decodeFolders(QByteArray bytes);
std::expected<QList<Tag>, DecodeError> decodeTags(QByteArray bytes);
// Nothing when the object is not a readable verdict.
std::optional<SecretVerdict> decodeVerdict(QByteArray bytes);

}  // namespace RecordCodec
}  // namespace gloamer
