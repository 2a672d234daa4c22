#include "services/ScreenshotFolder.h"

#include "platform/AtomicFileWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

namespace gloamer {

ScreenshotFolder::ScreenshotFolder(QString base)
    : m_path(base + QStringLiteral("/gloamer-screenshots-") + QString::number(::getuid()))
{
    clear();
}

ScreenshotFolder::~ScreenshotFolder()
{
    clear();
}

void ScreenshotFolder::clear() const
{
    const QByteArray encoded = QFile::encodeName(m_path);
    ::mkdir(encoded.constData(), 0700);
    // The name is predictable in a shared folder: use it only when it is our own private folder.
    struct stat info { };
    if (::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return;
    ::chmod(encoded.constData(), 0700);
    for (const QString& name : QDir(m_path).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(m_path + u'/' + name);
}

std::optional<QString> ScreenshotFolder::save(const QImage& image) const
{
    const QByteArray encoded = QFile::encodeName(m_path);
    struct stat info { };
    if (::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 077) != 0)
        clear();
    if (::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 077) != 0)
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return std::nullopt;
    const QString path = m_path + QStringLiteral("/glbug-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
    if (!AtomicFileWriter::write(path, png, 0600))
        return std::nullopt;
    return path;
}

} // namespace gloamer
