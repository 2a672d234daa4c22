#pragma once

#include "platform/ApplicationDirectory.h"

#include <QSet>
#include <QStringList>

#include <memory>

class QFileSystemWatcher;

namespace gloamer {

// Desktop entries through GIO's GDesktopAppInfo, which follows the XDG data dirs, localisation and
// the icon theme the way the desktop itself does.
class LiveApplicationDirectory final : public ApplicationDirectory {
public:
    std::optional<QString> displayName(const QString& id) const override;
    std::optional<QIcon> icon(const QString& id) const override;
    QStringList applicationIds() const override;
    std::vector<DesktopEntryFacts> entries() const override;
    void watchEntries(std::function<void()> changed) const override;

    // Entries are read from `folders`, most important first; those in `snapFolder` are Snap's.
    explicit LiveApplicationDirectory(
        QStringList folders = entryFolders(), QString snapFolder = QString::fromLatin1(snapExports));
    ~LiveApplicationDirectory() override;

    static constexpr const char* snapExports = "/var/lib/snapd/desktop/applications";
    // The folders desktop entries are installed into, most important first: the XDG data folders',
    // then Flatpak's and Snap's exports, which are on the data path only in sessions that sourced their
    // profile scripts.
    static QStringList entryFolders();
    // The facts of the entry in `file`; nothing when it cannot be read or is hidden from the desktop.
    static std::optional<DesktopEntryFacts> readEntry(const QString& file, const QString& id, bool fromSnap);

private:
    void rewatch() const;

    QStringList m_folders;
    QString m_snapFolder;
    mutable std::unique_ptr<QFileSystemWatcher> m_watcher;
    mutable std::function<void()> m_changed;
    // The applications folders that exist and every folder below them; the folders of m_folders that
    // exist.
    mutable QSet<QString> m_entryFolders;
    mutable QSet<QString> m_present;
};

} // namespace gloamer
