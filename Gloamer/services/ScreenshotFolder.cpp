#include "services/ScreenshotFolder.h"

#include "platform/AtomicFileWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gloamer {

namespace {

QString userPrefix()
{
    return QStringLiteral("gloamer-screenshots-") + QString::number(::getuid());
}

bool isOwnFolder(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid();
}

// Removes the files in a folder of this user, then the folder; never follows a link.
void removeOwnFolder(const QString& path)
{
    if (!isOwnFolder(path))
        return;
    for (const QString& name : QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(path + u'/' + name);
    ::rmdir(QFile::encodeName(path).constData());
}

bool isRunning(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

} // namespace

ScreenshotFolder::ScreenshotFolder(QString base)
    : m_path(base + u'/' + userPrefix() + u'-' + QString::number(::getpid()))
{
    // Folders left by instances that ended without their quit, and the one all instances once shared.
    for (const QString& name : QDir(base).entryList({userPrefix() + u'*'}, QDir::Dirs | QDir::Hidden | QDir::System)) {
        const QString rest = name.mid(userPrefix().size());
        bool numbered = false;
        const pid_t pid = rest.startsWith(u'-') ? pid_t(rest.mid(1).toInt(&numbered)) : 0;
        if (rest.isEmpty() || (numbered && !isRunning(pid)))
            removeOwnFolder(base + u'/' + name);
    }
    clear();
}

ScreenshotFolder::~ScreenshotFolder()
{
    removeOwnFolder(m_path);
}

void ScreenshotFolder::clear() const
{
    const QByteArray encoded = QFile::encodeName(m_path);
    ::mkdir(encoded.constData(), 0700);
    // The name is predictable in a shared folder: use it only when it is our own private folder.
    if (!isOwnFolder(m_path))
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
