// GLib headers name struct members "signals", which Qt defines as a keyword macro: include them first.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/linux/LiveApplicationDirectory.h"

#include <QFileInfo>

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

} // namespace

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
