#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

#include <optional>

namespace gloamer {

// The installed applications, keyed by desktop-entry id ("org.gnome.Terminal", "firefox"; a trailing
// ".desktop" is accepted too). Called on the main thread.
class ApplicationDirectory {
public:
    virtual ~ApplicationDirectory();

    // The application's name as the desktop shows it, or nothing when no such application is installed.
    virtual std::optional<QString> displayName(const QString& id) const = 0;
    // The application's icon, or nothing when it is not installed or has no icon that can be loaded.
    virtual std::optional<QIcon> icon(const QString& id) const = 0;
    // Ids of the installed applications that the desktop shows in its menus.
    virtual QStringList applicationIds() const = 0;

    // "firefox.desktop" -> "firefox"; other ids unchanged.
    static QString normalizedId(const QString& id);
};

} // namespace gloamer
