#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "platform/FileHandle.h"

#include <expected>

namespace gloamer {

// A file being replaced as a whole, written piece by piece: the bytes go to a temporary file beside
// the target (".<name>.XXXXXX", created with the given mode), and `commit` syncs it and renames it
// over the target. A reader sees the old complete file or the new complete one, never a mixture; a
// handle dropped without `commit` (or after a failure) deletes its temporary file. Missing folders are
// not created. Errors are readable descriptions of what failed.
class AtomicFile {
public:
    explicit AtomicFile(const QString& path, int mode = 0600);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Nothing when the temporary file stands open; the reason otherwise (and after a failed append).
    const std::expected<void, QString>& status() const { return m_status; }
    // False (and `status` says why) when the bytes could not be written; later calls do nothing.
    bool append(QByteArrayView bytes);
    // Appends `length` bytes of the open file `from`, starting at `offset`, copied inside the kernel
    // where the file systems allow it. False (and `status` says why) as for `append`, and when `from`
    // holds fewer bytes there.
    bool appendRange(int from, qint64 offset, qint64 length);
    // Puts the bytes written so far in place of the target.
    std::expected<void, QString> commit();
    // The same, answering a handle on the file now in place, to read back what was written.
    std::expected<FileHandle, QString> commitKeepingOpen();

private:
    void fail(const QString& what, int error);
    void fail(const QString& why);
    bool appendByReading(int from, qint64 offset, qint64 length);
    std::expected<void, QString> commit(FileHandle* kept);
    void discard();

    QString m_path;
    QString m_name;
    QByteArray m_temporary;
    int m_fd = -1;
    std::expected<void, QString> m_status;
};

} // namespace gloamer
