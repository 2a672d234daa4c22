#include "core/DebugLog.h"

#include "core/BuildInfo.h"
#include "platform/AtomicFileWriter.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace gloamer {

DebugLog::DebugLog(VerboseGate verboseGate, int capacity)
    : m_capacity(std::max(1, capacity)), m_verboseGate(std::move(verboseGate))
{
}

DebugLog& DebugLog::shared()
{
    static DebugLog log;
    return log;
}

QString DebugLog::levelName(Level level)
{
    switch (level) {
    case Level::Debug:
        return QStringLiteral("DEBUG");
    case Level::Info:
        return QStringLiteral("INFO");
    case Level::Warn:
        return QStringLiteral("WARN");
    case Level::Error:
        return QStringLiteral("ERROR");
    }
    return {};
}

std::optional<DebugLog::Level> DebugLog::levelFromName(QStringView name)
{
    for (Level level : {Level::Debug, Level::Info, Level::Warn, Level::Error}) {
        if (name == levelName(level))
            return level;
    }
    return std::nullopt;
}

void DebugLog::record(Level level, const QString& category, const QString& message)
{
    Entry entry{QDateTime::currentDateTime(), level, category, message};
    QMutexLocker locker(&m_lock);
    m_entries.append(std::move(entry));
    if (m_entries.size() > m_capacity)
        m_entries.remove(0, m_entries.size() - m_capacity);
}

QList<DebugLog::Entry> DebugLog::entries() const
{
    QMutexLocker locker(&m_lock);
    return m_entries;
}

QString DebugLog::sensitive(const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return QStringLiteral("-");
    quint64 hash = 14695981039346656037ull;
    for (const char byte : value->toUtf8()) {
        hash ^= quint64(quint8(byte));
        hash *= 1099511628211ull;
    }
    return u'#' + QString::number(hash, 36).left(6);
}

QString DebugLog::formatEntries(const QList<Entry>& entries)
{
    QStringList lines;
    lines.reserve(entries.size());
    for (const Entry& entry : entries) {
        lines.append(entry.time.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz")) + " [" + levelName(entry.level)
            + "] [" + entry.category + "] " + entry.message);
    }
    return lines.join(u'\n');
}

QString DebugLog::fileStamp(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
}

void DebugLog::setTrustProvider(TrustProvider provider)
{
    QMutexLocker locker(&m_providerLock);
    m_trustProvider = std::move(provider);
}

void DebugLog::setFrontmostProvider(FrontmostProvider provider)
{
    QMutexLocker locker(&m_providerLock);
    m_frontmostProvider = std::move(provider);
}

namespace {
QString headerLine(const char* label, const QString& value)
{
    return QString::fromLatin1(label).leftJustified(15, u' ') + value + u'\n';
}
QString orUnknown(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("?") : value;
}
} // namespace

QString DebugLog::exportText() const
{
    const QList<Entry> copy = entries();

    TrustProvider trust;
    FrontmostProvider frontmost;
    {
        QMutexLocker locker(&m_providerLock);
        trust = m_trustProvider;
        frontmost = m_frontmostProvider;
    }
    const std::optional<bool> trusted = trust ? trust() : std::nullopt;
    const std::optional<FrontmostApp> app = frontmost ? frontmost() : std::nullopt;

    QString text = QStringLiteral("=== Gloamer debug export ===\n");
    text += headerLine("exported:", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    text += headerLine("build commit:", orUnknown(BuildInfo::commit()));
    text += headerLine("build branch:", orUnknown(BuildInfo::branch()));
    text += headerLine("build date:", orUnknown(BuildInfo::date()));
    text += headerLine("build flavor:",
        BuildInfo::isDistribution() ? QStringLiteral("GLOAMER_BUILD_FLAVOR=distribution")
                                    : QStringLiteral("GLOAMER_BUILD_FLAVOR=development"));
    text += headerLine(
        "app version:", orUnknown(BuildInfo::version()) + " (" + orUnknown(BuildInfo::buildNumber()) + u')');
    text += headerLine("linux:", QSysInfo::prettyProductName() + ", kernel " + QSysInfo::kernelVersion());
    text += headerLine("dev mode:", QStringLiteral("false"));
    text += headerLine("accessibility:",
        trusted ? (*trusted ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("?"));
    text += headerLine("frontmost app:",
        app ? orUnknown(app->identifier.value_or(QString())) + " (" + orUnknown(app->name.value_or(QString())) + u')'
            : QStringLiteral("? (?)"));
    text += headerLine("log lines:", QString::number(copy.size()));
    text += QString(36, u'-') + u'\n';
    text += formatEntries(copy);
    text += u'\n';
    return text;
}

QString DebugLog::desktopPath()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty())
        return desktop;
    return QDir::homePath() + "/Desktop";
}

std::expected<void, QString> DebugLog::makeFolder(const QString& folder)
{
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    // Walks down from the root: each folder is made when missing; an existing one must be a folder.
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += u'/' + part;
        const QByteArray name = QFile::encodeName(path);
        struct stat info { };
        if (::stat(name.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return std::unexpected(path + QStringLiteral(" is not a folder"));
            continue;
        }
        if (::mkdir(name.constData(), 0755) != 0 && errno != EEXIST)
            return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    }
    return {};
}

std::expected<QString, QString> DebugLog::exportToDesktop() const
{
    return exportTo(desktopPath());
}

std::expected<QString, QString> DebugLog::exportTo(const QString& folder) const
{
    if (auto made = makeFolder(folder); !made)
        return std::unexpected(made.error());
    const QString path = folder + "/Gloamer-debug-" + fileStamp(QDateTime::currentDateTime()) + ".log";
    if (auto written = AtomicFileWriter::write(path, exportText().toUtf8(), 0600); !written)
        return std::unexpected(written.error());
    return path;
}

} // namespace gloamer
