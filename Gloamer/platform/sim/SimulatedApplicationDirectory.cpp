#include "platform/sim/SimulatedApplicationDirectory.h"

namespace gloamer {

void SimulatedApplicationDirectory::install(const QString& id, const QString& name, const QIcon& icon)
{
    m_apps.insert(normalizedId(id), App{name, icon, DesktopEntryFacts{.id = normalizedId(id), .name = name}});
}

void SimulatedApplicationDirectory::installEntry(const DesktopEntryFacts& entry, const QIcon& icon)
{
    m_apps.insert(normalizedId(entry.id), App{entry.name, icon, entry});
    if (m_changed)
        m_changed();
}

std::vector<DesktopEntryFacts> SimulatedApplicationDirectory::entries() const
{
    std::vector<DesktopEntryFacts> all;
    for (const App& app : m_apps)
        all.push_back(app.entry);
    return all;
}

void SimulatedApplicationDirectory::watchEntries(std::function<void()> changed) const
{
    m_changed = std::move(changed);
}

void SimulatedApplicationDirectory::uninstall(const QString& id)
{
    m_apps.remove(normalizedId(id));
}

std::optional<QString> SimulatedApplicationDirectory::displayName(const QString& id) const
{
    ++m_nameLookups;
    const auto it = m_apps.constFind(normalizedId(id));
    if (it == m_apps.constEnd())
        return std::nullopt;
    return it->name;
}

std::optional<QIcon> SimulatedApplicationDirectory::icon(const QString& id) const
{
    ++m_iconLookups;
    const auto it = m_apps.constFind(normalizedId(id));
    if (it == m_apps.constEnd() || it->icon.isNull())
        return std::nullopt;
    return it->icon;
}

QStringList SimulatedApplicationDirectory::applicationIds() const
{
    return m_apps.keys();
}

} // namespace gloamer
