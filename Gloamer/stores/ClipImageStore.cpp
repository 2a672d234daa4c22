#include "stores/ClipImageStore.h"

#include "core/AppPaths.h"
#include "model/ClipItem.h"
#include "core/DebugLog.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileHandle.h"
#include "platform/RegularFile.h"
#include "stores/ReducedPngReader.h"
#include "stores/StoreWriter.h"

#include <QBuffer>
#include <QCache>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gloamer {

namespace {

const QString category = QStringLiteral("image");

// The image reader scales a PNG only after decoding it whole (16-bit ones at 8 bytes a pixel), so a
// PNG is read at the reduced size by a reader of its own; other formats go through the image reader.
std::optional<QImage> readReduced(QImageReader& reader, const QSize& size)
{
    if (reader.format() == "png") {
        QIODevice* device = reader.device();
        if (!device || !device->seek(0))
            return std::nullopt;
        return ReducedPngReader::read(*device, size);
    }
    reader.setScaledSize(size);
    QImage decoded = reader.read();
    if (decoded.isNull())
        return std::nullopt;
    return decoded;
}

} // namespace

// The bytes of pictures saved but not yet written, by name.
struct ClipImageStore::Unwritten {
    QMutex lock;
    QHash<QString, QByteArray> bytes;

    std::optional<QByteArray> find(const QString& name)
    {
        QMutexLocker locker(&lock);
        const auto it = bytes.constFind(name);
        return it == bytes.cend() ? std::nullopt : std::optional<QByteArray>(*it);
    }
};

ClipImageStore::ClipImageStore(QString folder, StoreWriter* writer)
    : m_folder(std::move(folder)), m_writer(writer), m_unwritten(std::make_shared<Unwritten>())
{
}

ClipImageStore::~ClipImageStore() = default;

QString ClipImageStore::dir() const
{
    // Private like the data folder: copied images are as personal as copied text. The data folder that
    // holds it is made private too, for where it was removed while the program runs, this is what
    // makes it again.
    if (!QFileInfo::exists(m_folder)) {
        AppPaths::makePrivateDirectory(QFileInfo(m_folder).absolutePath());
        AppPaths::makePrivateDirectory(m_folder);
    }
    return m_folder;
}

std::optional<QString> ClipImageStore::path(const QString& name) const
{
    const bool plain = !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
    if (!plain) {
        DebugLog::shared().error(category, QStringLiteral("rejected an image filename that is not a plain component"));
        return std::nullopt;
    }
    const QString folder = dir();
    const QString candidate = folder + QLatin1Char('/') + name;
    const QString parent = QDir::cleanPath(QFileInfo(candidate).absolutePath());
    if (parent != QDir::cleanPath(QFileInfo(folder).absoluteFilePath())) {
        DebugLog::shared().error(
            category, QStringLiteral("rejected an image filename that escapes the images directory"));
        return std::nullopt;
    }
    return candidate;
}

std::optional<QString> ClipImageStore::save(const QByteArray& bytes) const
{
    const QString name = uuidText(QUuid::createUuid()) + QStringLiteral(".png");
    const auto target = path(name);
    if (!target)
        return std::nullopt;
    {
        QMutexLocker locker(&m_lock);
        m_savedThisSession.insert(name);
    }
    const auto report = [name](const QString& error) {
        DebugLog::shared().error(category, QStringLiteral("failed to write %1: %2").arg(name, error));
    };
    if (!m_writer) {
        const auto written = AtomicFileWriter::write(*target, bytes, 0600);
        if (!written) {
            report(written.error());
            return std::nullopt;
        }
        return name;
    }
    {
        QMutexLocker locker(&m_unwritten->lock);
        m_unwritten->bytes.insert(name, bytes);
    }
    m_writer->save(
        *target, label,
        [bytes](StoreFile::Output& output) -> std::expected<void, QString> {
            output.append(bytes);
            return {};
        },
        report);
    // Read from memory until the file is in place (or its write failed).
    m_writer->whenWritten(m_writer, [unwritten = m_unwritten, name] {
        QMutexLocker locker(&unwritten->lock);
        unwritten->bytes.remove(name);
    });
    return name;
}

void ClipImageStore::whenWritten(QObject* context, std::function<void()> done) const
{
    if (m_writer)
        m_writer->whenWritten(context, std::move(done));
    else if (context)
        done(); // written already, on the caller's thread
}

std::optional<QByteArray> ClipImageStore::bytes(const QString& name) const
{
    const auto file = path(name);
    if (!file)
        return std::nullopt;
    if (auto kept = m_unwritten->find(name))
        return kept;
    auto read = RegularFile::read(*file);
    return read ? std::optional(std::move(*read)) : std::nullopt;
}

std::unique_ptr<QIODevice> ClipImageStore::source(const QString& name) const
{
    const auto file = path(name);
    if (!file)
        return nullptr;
    if (auto kept = m_unwritten->find(name)) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(*kept);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }
    // A pipe or device put in the folder would hold the reader for good.
    auto opened = RegularFile::open(*file);
    if (!opened)
        return nullptr;
    auto reading = std::make_unique<QFile>();
    if (!reading->open(opened->file.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return nullptr;
    return reading;
}

std::optional<QImage> ClipImageStore::image(const QString& name)
{
    {
        QMutexLocker locker(&m_lock);
        if (const QImage* cached = m_cache.object(name))
            return *cached;
    }
    const auto device = source(name);
    if (!device)
        return std::nullopt;
    QImage decoded;
    if (!decoded.load(device.get(), nullptr) || decoded.isNull())
        return std::nullopt;
    const qint64 cost = cacheCost(decoded);
    QMutexLocker locker(&m_lock);
    // An image above the whole limit is not kept (QCache refuses it); the caller still gets it.
    m_cache.insert(name, new QImage(decoded), qsizetype(cost));
    return decoded;
}

std::optional<QImage> ClipImageStore::image(const QString& name, const QSize& pixels, Qt::AspectRatioMode mode)
{
    if (pixels.isEmpty())
        return image(name);
    const auto device = source(name);
    if (!device)
        return std::nullopt;
    QImageReader reader(device.get());
    const QSize whole = reader.size();
    if (whole.isEmpty())
        return image(name); // a format that tells its size only once decoded
    const QSize wanted = whole.scaled(pixels, mode).expandedTo(QSize(1, 1));
    if (wanted.width() >= whole.width() || wanted.height() >= whole.height())
        return image(name);
    const QString key = scaledKey(name, wanted);
    {
        QMutexLocker locker(&m_lock);
        if (const QImage* cached = m_cache.object(key))
            return *cached;
    }
    const std::optional<QImage> decoded = readReduced(reader, wanted);
    if (!decoded)
        return std::nullopt;
    QMutexLocker locker(&m_lock);
    m_cache.insert(key, new QImage(*decoded), qsizetype(cacheCost(*decoded)));
    return decoded;
}

QString ClipImageStore::scaledKey(const QString& name, const QSize& size)
{
    // No accepted name holds a "/", so no key of a scaled image is a name.
    return name + u'/' + QString::number(size.width()) + u'x' + QString::number(size.height());
}

void ClipImageStore::evict(const QString& name)
{
    QMutexLocker locker(&m_lock);
    m_cache.remove(name);
    const QString scaled = name + u'/';
    for (const QString& key : m_cache.keys())
        if (key.startsWith(scaled))
            m_cache.remove(key);
}

void ClipImageStore::remove(const QString& name)
{
    evict(name);
    const auto file = path(name);
    if (!file)
        return;
    if (!m_writer) {
        QFile::remove(*file);
        return;
    }
    {
        QMutexLocker locker(&m_unwritten->lock);
        m_unwritten->bytes.remove(name);
    }
    m_writer->remove(*file);
}

QStringList ClipImageStore::ownFiles() const
{
    // O_NOFOLLOW: a link in place of the folder is not listed, so nothing is deleted through it.
    FileHandle folder(::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return {};
    DIR* listing = ::fdopendir(::dup(folder.get()));
    if (!listing)
        return {};
    QStringList names;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.endsWith(QStringLiteral(".png")) || name.startsWith(u'.'))
            continue;
        struct stat info;
        if (::fstatat(folder.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            names << name;
    }
    ::closedir(listing);
    return names;
}

void ClipImageStore::purgeCache()
{
    QMutexLocker locker(&m_lock);
    m_cache.clear();
}

bool ClipImageStore::isCached(const QString& name) const
{
    QMutexLocker locker(&m_lock);
    return m_cache.contains(name);
}

bool ClipImageStore::wasSavedThisSession(const QString& name) const
{
    QMutexLocker locker(&m_lock);
    return m_savedThisSession.contains(name);
}

QString ClipImageStore::fingerprint(QByteArrayView bytes)
{
    quint64 hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        hash ^= quint64(uchar(c));
        hash *= 1099511628211ULL;
    }
    return QStringLiteral("img:%1:%2").arg(bytes.size()).arg(hash, 0, 16);
}

std::optional<QByteArray> ClipImageStore::pngData(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

qint64 ClipImageStore::cacheCost(const QImage& image)
{
    const QSizeF points = image.deviceIndependentSize();
    const double cost = points.width() * points.height() * 4.0 * 2.0;
    return std::max<qint64>(1, qint64(cost));
}

} // namespace gloamer
