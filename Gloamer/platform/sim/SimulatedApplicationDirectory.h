#pragma once

#include "platform/ApplicationDirectory.h"

#include <QHash>

namespace gloamer {

// A directory of applications a test installs by hand; counts the lookups it answers.
class SimulatedApplicationDirectory final : public ApplicationDirectory {
public:
    void install(const QString& id, const QString& name, const QIcon& icon = {});
    void uninstall(const QString& id);
    // Installs an application by its whole desktop entry, and tells the watcher, as a package would.
    void installEntry(const DesktopEntryFacts& entry, const QIcon& icon = {});

    std::vector<DesktopEntryFacts> entries() const override;
    void watchEntries(std::function<void()> changed) const override;
    bool isWatched() const { return bool(m_changed); }

    std::optional<QString> displayName(const QString& id) const override;
    std::optional<QIcon> icon(const QString& id) const override;
    QStringList applicationIds() const override;

    int nameLookups() const { return m_nameLookups; }
    int iconLookups() const { return m_iconLookups; }

private:
    struct App {
        QString name;
        QIcon icon;
        DesktopEntryFacts entry;
    };
    QHash<QString, App> m_apps;
    mutable int m_nameLookups = 0;
    mutable int m_iconLookups = 0;
    mutable std::function<void()> m_changed;
};

} // namespace gloamer
