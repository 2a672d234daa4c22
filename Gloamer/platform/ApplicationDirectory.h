#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace gloamer {

// What an installed desktop entry says of its program, as written (untranslated).
struct DesktopEntryFacts {
    QString id{}; // the desktop-entry id, without ".desktop"
    QString name{};
    QString genericName{};
    QString comment{};
    QString keywords{};
    QString categories{};
    QString startupWMClass{};
    // The program its Exec line starts, by file name ("keepassxc"); for a Flatpak the application's id.
    QString executable{};
    // Snap's exported entries are named "<snap>_<application>.desktop".
    bool fromSnap = false;
    // The Exec and MimeType lines as written.
    QString exec{};
    QString mimeTypes{};

    bool operator==(const DesktopEntryFacts&) const = default;
};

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
    // Every installed application's entry that the desktop shows, wherever its packaging put it (the
    // XDG data folders, Flatpak's and Snap's exports), the first of one id only.
    virtual std::vector<DesktopEntryFacts> entries() const = 0;
    // Calls `changed` on the main thread after an application may have been installed, changed or
    // removed; replaces the handler before (an empty one stops the watch). Watching changes nothing the
    // directory answers, so a const directory can be watched.
    virtual void watchEntries(std::function<void()> changed) const = 0;

    // "firefox.desktop" -> "firefox"; other ids unchanged.
    static QString normalizedId(const QString& id);
};

} // namespace gloamer
