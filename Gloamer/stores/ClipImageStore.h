#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCache>
#include <QImage>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QObject;

namespace gloamer {

class StoreWriter;

// The pictures of image clips: one PNG file per image in one folder (the "images" folder of the data
// directory), named "<UUID>.png". Names are checked before any file is touched, so a name read from a
// store file can never reach outside that folder. Decoded images stay in a cache bounded by cost
// (256 MiB). Safe from any thread (the cache has its own lock). With a store writer, files are written
// and deleted on its thread, in order with the store files: a history saved after a picture was saved
// finds it on disk, and a picture deleted after a history was saved is no longer named there. Until
// its file is written, a new picture is read from memory.
class ClipImageStore {
public:
    static constexpr qint64 cacheCostLimit = 268435456;
    static inline const QString label = QStringLiteral("image");

    // `folder` holds the image files; it is made (private, with parents) when first needed. Without a
    // writer, which must outlive the store, files are written and deleted on the calling thread.
    explicit ClipImageStore(QString folder, StoreWriter* writer = nullptr);
    ~ClipImageStore();
    ClipImageStore(const ClipImageStore&) = delete;
    ClipImageStore& operator=(const ClipImageStore&) = delete;

    // The images folder; created (with parents) on every call when missing, a failure ignored.
    QString dir() const;
    // The path of a file in the images folder, or nothing (with an error line) when the name is not a
    // plain file name or would lie anywhere but directly in that folder.
    std::optional<QString> path(const QString& name) const;
    // Writes the bytes atomically under a new name and answers it; nothing when writing failed. With a
    // writer the name is answered at once and a failure comes later, as the writer's `saveFailed` for
    // the file's path (with this store's log line).
    std::optional<QString> save(const QByteArray& bytes) const;
    // Calls `done` on the main thread once every picture saved so far is on disk or has failed (at
    // once without a writer); not when `context` is gone.
    void whenWritten(QObject* context, std::function<void()> done) const;
    // The file's bytes as they were saved; nothing when the name is refused or the file missing.
    std::optional<QByteArray> bytes(const QString& name) const;
    // The decoded image, from the cache or the file; nothing (and nothing cached) when the file is
    // missing or undecodable.
    std::optional<QImage> image(const QString& name);
    // The image as it is drawn at `pixels` with `mode` (QImage::scaled's sense): a larger picture is
    // decoded straight to that size, never whole, so one beyond the image reader's memory limit shows
    // too; one no larger than that is `image(name)`. Cached by name and size.
    std::optional<QImage> image(const QString& name, const QSize& pixels, Qt::AspectRatioMode mode);
    // Evicts the name from the cache and deletes its file; a missing file is no error.
    void remove(const QString& name);
    void evict(const QString& name);
    void purgeCache();
    bool isCached(const QString& name) const;
    // The pictures a sweep may delete: regular files named "<name>.png" lying directly in the images
    // folder (no links, folders or hidden files). None when that folder is a link: what it leads to (the
    // user's own pictures, say) is not this store's to clear.
    QStringList ownFiles() const;
    // Whether `save` made the name in this process: such a picture may belong to a clip that is not
    // in the history yet (a copy taken while it loads), so a sweep of unused pictures leaves it.
    bool wasSavedThisSession(const QString& name) const;

    // "img:<byte count>:<FNV-1a 64 in lower-case hex>": the content of an image clip, equal for
    // equal bytes on every machine.
    static QString fingerprint(QByteArrayView bytes);
    static std::optional<QByteArray> pngData(const QImage& image);
    // What an image costs in the cache: points wide x high x 4 x 2, at least 1.
    static qint64 cacheCost(const QImage& image);

private:
    struct Unwritten;
    static QString scaledKey(const QString& name, const QSize& size);
    // The picture's bytes to decode: from memory until written, else from its file when that is a
    // regular file; nothing when the name is refused or there is nothing to read.
    std::unique_ptr<QIODevice> source(const QString& name) const;

    QString m_folder;
    StoreWriter* m_writer;
    std::shared_ptr<Unwritten> m_unwritten; // shared with the writer's jobs
    mutable QMutex m_lock;
    QCache<QString, QImage> m_cache{cacheCostLimit};
    mutable QSet<QString> m_savedThisSession; // under m_lock
};

} // namespace gloamer
