#pragma once

#include "model/ClipItem.h"
#include "platform/FileHandle.h"

#include <QHash>
#include <QUuid>

#include <mutex>

namespace gloamer {

// What the history file written last holds, record by record: the revision of the clip each record
// encodes and where its bytes lie in that file. A save copies the bytes of the records whose clip
// still has that revision from there instead of encoding them again, so a copy that adds one clip to
// a long history encodes one record; the file comes out byte for byte as a whole encoding would write
// it. Only the revision is kept, not the clip: a copy of every clip would cost about 460 bytes each
// beside the history, and text the history has let go of. The file is read
// through a handle kept open on it, so a later replacement of the path (a backup import) leaves the
// bytes it names in place; a file changed under that handle is not used.
class ClipRecordCache {
public:
    struct Record {
        quint64 revision = 0;
        qint64 offset = 0;
        qint64 length = 0;
        bool current = false; // a save's own mark while it sorts out which records stay
    };
    using Records = QHash<QUuid, Record>;

    struct Contents {
        FileHandle file;
        Records records;
    };

    ClipRecordCache() = default;
    ClipRecordCache(const ClipRecordCache&) = delete;
    ClipRecordCache& operator=(const ClipRecordCache&) = delete;

    // Hands over the file and its records, leaving the cache empty until the next `keep`; nothing when
    // none was kept or the file changed since.
    Contents take();
    // Keeps the records of the file just written, open as `file`.
    void keep(FileHandle file, Records records);
    // How many records it holds.
    qsizetype size() const;

private:
    struct Stamp {
        qint64 size = 0;
        qint64 modified = 0;
        qint64 changed = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(int fd, bool* ok);

    mutable std::mutex m_lock;
    FileHandle m_file;
    Stamp m_stamp;
    Records m_records;
};

} // namespace gloamer
