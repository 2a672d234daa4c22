#include "services/BugReport.h"

#include "core/DebugLog.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileHandle.h"
#include "services/BackupService.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gloamer::BugReport {

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}
QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool exists(const QString& path)
{
    struct stat info { };
    return ::lstat(encoded(path).constData(), &info) == 0;
}

// The extension kept for a copy: the source's, when it is plain letters and digits (it ends up in a
// Markdown link), else "png".
QString extensionOf(const QString& source)
{
    const QString suffix = QFileInfo(source).suffix();
    const bool plain = !suffix.isEmpty() && std::all_of(suffix.cbegin(), suffix.cend(), [](QChar c) {
        return c.unicode() < 0x80 && c.isLetterOrNumber();
    });
    return plain ? suffix : QStringLiteral("png");
}

std::expected<void, QString> copyPrivately(const QString& source, const QString& target)
{
    // Opened without waiting, so that a pipe cannot hold the interface thread, and copied only when
    // it is a regular file: a device, or a link to one, would fill the Desktop.
    FileHandle in(::open(encoded(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in)
        return std::unexpected(lastError());
    struct stat info { };
    if (::fstat(in.get(), &info) != 0)
        return std::unexpected(lastError());
    if (!S_ISREG(info.st_mode))
        return std::unexpected(QStringLiteral("not a regular file"));
    FileHandle out(::open(encoded(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out)
        return std::unexpected(lastError());
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const QString error = lastError();
            ::unlink(encoded(target).constData());
            return std::unexpected(error);
        }
        if (got == 0)
            return {};
        for (ssize_t done = 0; done < got;) {
            const ssize_t wrote = ::write(out.get(), buffer + done, size_t(got - done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0) {
                const QString error = lastError();
                ::unlink(encoded(target).constData());
                return std::unexpected(error);
            }
            done += wrote;
        }
    }
}

} // namespace

std::expected<Result, QString> create(
    const QString& description, const QStringList& screenshots, const Environment& environment)
{
    auto& log = DebugLog::shared();
    const QString stamp = QStringLiteral("Gloamer-bug-") + DebugLog::fileStamp(environment.now);
    // A fresh account or a server install may have no Desktop yet: it is made, as the desktop names it.
    if (auto made = DebugLog::makeFolder(environment.desktop); !made) {
        log.warn(QStringLiteral("report"), QStringLiteral("failed to create bug-report folder: ") + made.error());
        return std::unexpected(made.error());
    }
    QString name = stamp;
    QString folder;
    for (int n = 1;; ++n) {
        name = n == 1 ? stamp : stamp + u'-' + QString::number(n);
        folder = environment.desktop + u'/' + name;
        if (exists(environment.desktop + u'/' + name + QStringLiteral(".zip")))
            continue;
        if (::mkdir(encoded(folder).constData(), 0700) == 0)
            break;
        if (errno != EEXIST || n >= 1000) {
            const QString error = lastError();
            log.warn(QStringLiteral("report"), QStringLiteral("failed to create bug-report folder: ") + error);
            return std::unexpected(error);
        }
    }

    QStringList copied;
    for (qsizetype i = 0; i < screenshots.size(); ++i) {
        const QString fileName
            = QStringLiteral("screenshot-%1.%2").arg(QString::number(i + 1), extensionOf(screenshots.at(i)));
        if (auto result = copyPrivately(screenshots.at(i), folder + u'/' + fileName); result)
            copied << fileName;
        else
            log.warn(QStringLiteral("report"),
                QStringLiteral("failed to copy screenshot ") + QFileInfo(screenshots.at(i)).fileName()
                    + QStringLiteral(": ") + result.error());
    }

    Result result;
    result.folder = folder;
    result.markdown = folder + QStringLiteral("/report.md");
    result.screenshotCount = int(copied.size());
    const QByteArray body = markdownBody(description, copied, environment.logExport).toUtf8();
    if (auto written = AtomicFileWriter::write(result.markdown, body, 0600); !written) {
        log.warn(QStringLiteral("report"), QStringLiteral("failed to write report.md: ") + written.error());
        return std::unexpected(written.error());
    }
    result.zip = zipFolder(folder, name, environment.desktop);
    log.info("report", [&] {
        return QStringLiteral("created %1 (%2 screenshots, zip=%3)")
            .arg(name, QString::number(result.screenshotCount),
                result.zip ? QStringLiteral("true") : QStringLiteral("false"));
    });
    return result;
}

std::optional<QString> zipFolder(const QString& folder, const QString& name, const QString& directory)
{
    const QString path = directory + u'/' + name + QStringLiteral(".zip");
    ::unlink(encoded(path).constData());
    if (!BackupService::writeZip(folder, QFileInfo(folder).fileName(), path))
        return std::nullopt;
    return path;
}

QString markdownBody(const QString& description, const QStringList& fileNames, const QString& logExport)
{
    QString body = QStringLiteral("# Gloamer bug report\n\n## What went wrong\n\n");
    const QString trimmed = description.trimmed();
    body += trimmed.isEmpty() ? QStringLiteral("_(no description provided)_") : trimmed;
    body += QStringLiteral("\n\n");
    if (!fileNames.isEmpty()) {
        body += QStringLiteral("## Screenshots\n\n");
        for (qsizetype k = 0; k < fileNames.size(); ++k)
            body += QStringLiteral("### Screenshot %1\n\n![screenshot %1](%2)\n\n")
                        .arg(QString::number(k + 1), fileNames.at(k));
    }
    body += QStringLiteral("## Environment & debug log\n\n```\n") + logExport + QStringLiteral("```\n");
    return body;
}

} // namespace gloamer::BugReport
