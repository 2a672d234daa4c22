#include "platform/linux/XdgAutostartLoginItem.h"

#include "platform/AtomicFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <unistd.h>

#include <climits>

namespace gloamer {

namespace {

// Characters that the Desktop Entry rules reserve in an Exec argument; an argument holding one is quoted.
constexpr QStringView reservedInExec = u" \t\n\"'\\><~|&;$*?#()`";

using Entry = QHash<QString, QString>;

// The "[Desktop Entry]" group's keys with their raw values; nothing when the file can't be read.
std::optional<Entry> readEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Entry entry;
    bool inGroup = false;
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inGroup = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inGroup || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!entry.contains(key))
            entry.insert(key, line.mid(equals + 1).trimmed());
    }
    return entry;
}

QString unescapeString(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        switch (value.at(++i).unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            out += u'\\';
            out += value.at(i);
            break; // left for the Exec quoting rules
        }
    }
    return out;
}

QString escapeString(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += u"\\\\";
            break;
        case '\n':
            out += u"\\n";
            break;
        case '\t':
            out += u"\\t";
            break;
        case '\r':
            out += u"\\r";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

bool isTrue(const QString& value)
{
    return value.compare(u"true", Qt::CaseInsensitive) == 0;
}
bool isFalse(const QString& value)
{
    return value.compare(u"false", Qt::CaseInsensitive) == 0;
}

bool programExists(const QString& program)
{
    if (program.isEmpty())
        return false;
    if (!program.contains(u'/'))
        return !QStandardPaths::findExecutable(program).isEmpty();
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable();
}

LoginItemStatus statusOf(const Entry& entry)
{
    if (isTrue(entry.value(QStringLiteral("Hidden")))
        || isFalse(entry.value(QStringLiteral("X-GNOME-Autostart-enabled"))))
        return LoginItemStatus::notRegistered;
    const auto program = XdgAutostartLoginItem::execProgram(entry.value(QStringLiteral("Exec")));
    if (!program || !programExists(*program))
        return LoginItemStatus::notFound;
    return LoginItemStatus::enabled;
}

// A program started from the folder CMake built it in goes away with the next clean build.
bool isBuildTree(const QString& program)
{
    QDir dir = QFileInfo(program).absoluteDir();
    for (int depth = 0; depth < 3; ++depth) {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("CMakeCache.txt"))))
            return true;
        if (!dir.cdUp())
            break;
    }
    return false;
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(Places places) : m_places(std::move(places)) { }

XdgAutostartLoginItem XdgAutostartLoginItem::fromEnvironment()
{
    Places places;
    places.configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (places.configHome.isEmpty() || !QDir::isAbsolutePath(places.configHome))
        places.configHome = QDir::homePath() + QStringLiteral("/.config");
    for (const QString& dir : qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            places.configDirs << dir;
    if (places.configDirs.isEmpty())
        places.configDirs << QStringLiteral("/etc/xdg");
    places.program = qEnvironmentVariable("APPIMAGE");
    if (places.program.isEmpty()) {
        // readlink, not a resolved path: a replaced executable shows as "<path> (deleted)" only here.
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
        if (length > 0)
            places.program = QString::fromLocal8Bit(buffer, length);
    }
    return XdgAutostartLoginItem(std::move(places));
}

QString XdgAutostartLoginItem::userEntryPath() const
{
    return m_places.configHome + QStringLiteral("/autostart/") + QLatin1String(entryName);
}

LoginItemStatus XdgAutostartLoginItem::status() const
{
    if (const auto entry = readEntry(userEntryPath()))
        return statusOf(*entry);
    for (const QString& dir : m_places.configDirs)
        if (const auto entry = readEntry(dir + QStringLiteral("/autostart/") + QLatin1String(entryName)))
            return statusOf(*entry);
    return LoginItemStatus::notRegistered;
}

std::expected<void, QString> XdgAutostartLoginItem::registerItem()
{
    const QString& program = m_places.program;
    if (program.isEmpty() || !QDir::isAbsolutePath(program))
        return std::unexpected(QStringLiteral("Gloamer couldn't find its own program file."));
    if (program.endsWith(QStringLiteral(" (deleted)")))
        return std::unexpected(QStringLiteral(
            "Gloamer's program file was replaced after it started. Quit and reopen Gloamer, then try again."));
    if (isBuildTree(program))
        return std::unexpected(
            QStringLiteral("Gloamer runs from its build folder. Install it before turning on Open at login."));
    if (!QDir().mkpath(QFileInfo(userEntryPath()).absolutePath()))
        return std::unexpected(QStringLiteral("Couldn't create the autostart folder."));
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Gloamer\nExec=") + execValue(program)
        + QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    return AtomicFileWriter::write(userEntryPath(), text.toUtf8(), 0600);
}

std::expected<void, QString> XdgAutostartLoginItem::unregisterItem()
{
    QFile user(userEntryPath());
    if (user.exists() && !user.remove())
        return std::unexpected(user.errorString());
    for (const QString& dir : m_places.configDirs) {
        const auto entry = readEntry(dir + QStringLiteral("/autostart/") + QLatin1String(entryName));
        if (!entry)
            continue;
        // A system-wide entry is not ours to delete; a user entry with Hidden=true switches it off.
        if (statusOf(*entry) == LoginItemStatus::notRegistered)
            return {};
        if (!QDir().mkpath(QFileInfo(userEntryPath()).absolutePath()))
            return std::unexpected(QStringLiteral("Couldn't create the autostart folder."));
        return AtomicFileWriter::write(
            userEntryPath(), QByteArrayLiteral("[Desktop Entry]\nType=Application\nName=Gloamer\nHidden=true\n"), 0600);
    }
    return {};
}

QString XdgAutostartLoginItem::execValue(const QString& program)
{
    QString argument = program;
    argument.replace(u'%', QStringLiteral("%%"));
    bool reserved = false;
    for (const QChar c : argument)
        reserved = reserved || reservedInExec.contains(c);
    if (reserved) {
        QString quoted = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        argument = quoted + u'"';
    }
    return escapeString(argument);
}

std::optional<QString> XdgAutostartLoginItem::execProgram(const QString& value)
{
    const QString text = unescapeString(value).trimmed();
    QString program;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\') {
                if (i + 1 == text.size())
                    return std::nullopt;
                program += text.at(++i);
            } else {
                if (c == u'%' && i + 1 < text.size() && text.at(i + 1) == u'%')
                    ++i;
                program += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t')
            break;
        if (c == u'"') {
            quoted = true;
        } else if (c == u'%') {
            if (i + 1 < text.size() && text.at(i + 1) == u'%')
                program += text.at(++i);
            // any other field code expands to nothing in the program name
            else if (i + 1 < text.size())
                ++i;
        } else {
            program += c;
        }
    }
    if (quoted || program.isEmpty())
        return std::nullopt;
    return program;
}

} // namespace gloamer
