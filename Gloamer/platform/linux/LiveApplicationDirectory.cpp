// GLib headers name struct members "signals", which Qt defines as a keyword macro: include them first.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/linux/LiveApplicationDirectory.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
#include <QStandardPaths>

#include <memory>

namespace gloamer {

namespace {

struct GObjectDeleter {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
using DesktopAppInfo = std::unique_ptr<GDesktopAppInfo, GObjectDeleter>;

DesktopAppInfo lookUp(const QString& id)
{
    if (id.isEmpty())
        return nullptr;
    const QByteArray name = (ApplicationDirectory::normalizedId(id) + ".desktop").toUtf8();
    return DesktopAppInfo(g_desktop_app_info_new(name.constData()));
}

QIcon iconFrom(GIcon* gicon)
{
    if (!gicon)
        return {};
    if (G_IS_THEMED_ICON(gicon)) {
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(gicon));
        for (int i = 0; names && names[i]; ++i) {
            const QIcon icon = QIcon::fromTheme(QString::fromUtf8(names[i]));
            if (!icon.isNull())
                return icon;
        }
        return {};
    }
    if (G_IS_FILE_ICON(gicon)) {
        GFile* file = g_file_icon_get_file(G_FILE_ICON(gicon));
        gchar* path = file ? g_file_get_path(file) : nullptr;
        QIcon icon;
        if (path && QFileInfo::exists(QString::fromUtf8(path)))
            icon = QIcon(QString::fromUtf8(path));
        g_free(path);
        return icon;
    }
    return {};
}

QString rawString(GDesktopAppInfo* info, const char* key)
{
    gchar* value = g_desktop_app_info_get_string(info, key);
    const QString text = value ? QString::fromUtf8(value) : QString();
    g_free(value);
    return text;
}

// The program an Exec line starts: past `env` and its settings, and for `flatpak run` the application
// it names. Interpreters say nothing of the program they run.
QString executableOf(const QString& exec)
{
    gchar** argv = nullptr;
    gint argc = 0;
    QStringList words;
    if (g_shell_parse_argv(exec.toUtf8().constData(), &argc, &argv, nullptr)) {
        for (int i = 0; i < argc; ++i)
            words << QString::fromUtf8(argv[i]);
        g_strfreev(argv);
    }
    qsizetype at = 0;
    if (at < words.size() && QFileInfo(words.at(at)).fileName() == QLatin1String("env")) {
        ++at;
        while (at < words.size() && (words.at(at).startsWith(u'-') || words.at(at).contains(u'=')))
            ++at;
    }
    if (at >= words.size())
        return {};
    const QString program = QFileInfo(words.at(at)).fileName();
    if (program == QLatin1String("flatpak")) {
        const qsizetype run = words.indexOf(QStringLiteral("run"), at);
        for (qsizetype i = run < 0 ? words.size() : run + 1; i < words.size(); ++i)
            if (!words.at(i).startsWith(u'-'))
                return words.at(i);
        return {};
    }
    static const QSet<QString> interpreters{QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("python"),
        QStringLiteral("python3"), QStringLiteral("perl"), QStringLiteral("java"), QStringLiteral("mono"),
        QStringLiteral("wine"), QStringLiteral("snap"), QStringLiteral("sudo"), QStringLiteral("pkexec")};
    return interpreters.contains(program) ? QString() : program;
}

// The nearest folder that exists on the way up to `path`: creating a missing applications folder
// changes it.
QString nearestExisting(QString path)
{
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).path();
        if (up == path)
            return {};
        path = up;
    }
    return path;
}

} // namespace

LiveApplicationDirectory::LiveApplicationDirectory(QStringList folders, QString snapFolder)
    : m_folders(std::move(folders)), m_snapFolder(QDir::cleanPath(snapFolder))
{
}

LiveApplicationDirectory::~LiveApplicationDirectory() = default;

QStringList LiveApplicationDirectory::entryFolders()
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    folders << QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/flatpak/exports/share/applications")
            << QStringLiteral("/var/lib/flatpak/exports/share/applications") << QString::fromLatin1(snapExports);
    QStringList unique;
    for (const QString& folder : std::as_const(folders)) {
        const QString clean = QDir::cleanPath(folder);
        if (!unique.contains(clean))
            unique << clean;
    }
    return unique;
}

std::optional<DesktopEntryFacts> LiveApplicationDirectory::readEntry(
    const QString& file, const QString& id, bool fromSnap)
{
    const DesktopAppInfo info(g_desktop_app_info_new_from_filename(QFile::encodeName(file).constData()));
    if (!info || g_desktop_app_info_get_is_hidden(info.get()) || g_desktop_app_info_get_nodisplay(info.get()))
        return std::nullopt;
    const QString exec = rawString(info.get(), "Exec");
    return DesktopEntryFacts{
        .id = id,
        .name = rawString(info.get(), "Name"),
        .genericName = rawString(info.get(), "GenericName"),
        .comment = rawString(info.get(), "Comment"),
        .keywords = rawString(info.get(), "Keywords"),
        .categories = rawString(info.get(), "Categories"),
        .startupWMClass = rawString(info.get(), "StartupWMClass"),
        .executable = executableOf(exec),
        .fromSnap = fromSnap,
        .exec = exec,
        .mimeTypes = rawString(info.get(), "MimeType"),
    };
}

std::vector<DesktopEntryFacts> LiveApplicationDirectory::entries() const
{
    std::vector<DesktopEntryFacts> found;
    QSet<QString> seen;
    for (const QString& folder : m_folders) {
        const bool fromSnap = QDir::cleanPath(folder) == m_snapFolder;
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            // An entry in a subfolder has the folder in its id ("kde4/okular.desktop" is "kde4-okular").
            QString id = QDir(folder).relativeFilePath(file);
            id.chop(8);
            id.replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            // The first folder's entry of an id stands for it, hidden or not.
            seen.insert(id);
            if (auto entry = readEntry(file, id, fromSnap))
                found.push_back(std::move(*entry));
        }
    }
    return found;
}

void LiveApplicationDirectory::watchEntries(std::function<void()> changed) const
{
    m_changed = std::move(changed);
    if (!m_changed) {
        m_watcher.reset();
        return;
    }
    if (!m_watcher) {
        m_watcher = std::make_unique<QFileSystemWatcher>();
        QObject::connect(
            m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(), [this](const QString& path) {
                // A missing applications folder is awaited in the nearest folder above it, often the data
                // folder every program's saves rewrite (GTK's recently-used list): a change there
                // matters only once an awaited folder has appeared.
                const bool awaitedOnly = !m_entryFolders.contains(path);
                const QSet<QString> before = m_present;
                // A folder made or removed meanwhile is watched itself from now on, or its parent again.
                rewatch();
                if (awaitedOnly && m_present == before)
                    return;
                if (m_changed)
                    m_changed();
            });
    }
    rewatch();
}

void LiveApplicationDirectory::rewatch() const
{
    QSet<QString> wanted;
    m_entryFolders.clear();
    m_present.clear();
    for (const QString& folder : m_folders) {
        if (QFileInfo(folder).isDir()) {
            QDirIterator below(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            m_present.insert(folder);
            m_entryFolders.insert(folder);
            while (below.hasNext())
                m_entryFolders.insert(below.next());
        } else if (const QString parent = nearestExisting(folder); !parent.isEmpty()) {
            wanted.insert(parent);
        }
    }
    wanted.unite(m_entryFolders);
    const QStringList watched = m_watcher->directories();
    const QSet<QString> now(watched.cbegin(), watched.cend());
    const QSet<QString> gone = now - wanted;
    const QSet<QString> added = wanted - now;
    if (!gone.isEmpty())
        m_watcher->removePaths(QStringList(gone.cbegin(), gone.cend()));
    if (!added.isEmpty())
        m_watcher->addPaths(QStringList(added.cbegin(), added.cend()));
}

std::optional<QString> LiveApplicationDirectory::displayName(const QString& id) const
{
    const DesktopAppInfo info = lookUp(id);
    if (!info)
        return std::nullopt;
    const char* name = g_app_info_get_name(G_APP_INFO(info.get()));
    if (!name)
        return std::nullopt;
    return QString::fromUtf8(name);
}

std::optional<QIcon> LiveApplicationDirectory::icon(const QString& id) const
{
    const DesktopAppInfo info = lookUp(id);
    if (!info)
        return std::nullopt;
    const QIcon icon = iconFrom(g_app_info_get_icon(G_APP_INFO(info.get())));
    if (icon.isNull())
        return std::nullopt;
    return icon;
}

QStringList LiveApplicationDirectory::applicationIds() const
{
    QStringList ids;
    GList* all = g_app_info_get_all();
    for (GList* it = all; it; it = it->next) {
        auto* info = G_APP_INFO(it->data);
        if (g_app_info_should_show(info)) {
            if (const char* id = g_app_info_get_id(info))
                ids.append(ApplicationDirectory::normalizedId(QString::fromUtf8(id)));
        }
    }
    g_list_free_full(all, g_object_unref);
    return ids;
}

} // namespace gloamer
