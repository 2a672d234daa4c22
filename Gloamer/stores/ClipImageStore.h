#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <optional>

namespace gloamer {

// The pictures of image clips: one PNG file per image in the "images" folder of the data directory,
// named "<UUID>.png". Names are checked before any file is touched, so a name read from a store file
// can never reach outside that folder. Decoded images stay in a cache bounded by cost (256 MiB).
// Safe from any thread (the cache has its own lock); file work runs on the calling thread.
class ClipImageStore {
public:
    ClipImageStore() = delete;

    static constexpr qint64 cacheCostLimit = 268435456;

    // The images folder; created (with parents) on every call when missing, a failure ignored.
    static QString dir();
    // The path of a file in the images folder, or nothing (with an error line) when the name is not a
    // plain file name or would lie anywhere but directly in that folder.
    static std::optional<QString> path(const QString &name);
    // Writes the bytes atomically under a new name and answers it; nothing when writing failed.
    static std::optional<QString> save(const QByteArray &bytes);
    // The decoded image, from the cache or the file; nothing (and nothing cached) when the file is
    // missing or undecodable.
    static std::optional<QImage> image(const QString &name);
    // Evicts the name from the cache and deletes its file; a missing file is no error.
    static void remove(const QString &name);
    static void evict(const QString &name);
    static void purgeCache();
    // "img:<byte count>:<FNV-1a 64 in lower-case hex>": the content of an image clip, equal for
    // equal bytes on every machine.
    static QString fingerprint(QByteArrayView bytes);
    static std::optional<QByteArray> pngData(const QImage &image);
    // What an image costs in the cache: points wide x high x 4 x 2, at least 1.
    static qint64 cacheCost(const QImage &image);
    static bool isCached(const QString &name);
};

}  // namespace gloamer
