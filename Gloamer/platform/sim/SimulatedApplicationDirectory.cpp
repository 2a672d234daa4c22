#include "platform/sim/SimulatedApplicationDirectory.h"

namespace gloamer {

void SimulatedApplicationDirectory::install(const QString& id, const QString& name, const QIcon& icon)
{
    apps_.insert(normalizedId(id), App{name, icon});
}

void SimulatedApplicationDirectory::uninstall(const QString& id) { apps_.remove(normalizedId(id)); }

std::optional<QString> SimulatedApplicationDirectory::displayName(const QString& id) const
{
    ++nameLookups_;
    const auto it = apps_.constFind(normalizedId(id));
    if (it == apps_.constEnd())
        return std::nullopt;
    return it->name;
}

std::optional<QIcon> SimulatedApplicationDirectory::icon(const QString& id) const
{
    ++iconLookups_;
    const auto it = apps_.constFind(normalizedId(id));
    if (it == apps_.constEnd() || it->icon.isNull())
        return std::nullopt;
    return it->icon;
}

QStringList SimulatedApplicationDirectory::applicationIds() const { return apps_.keys(); }

} // namespace gloamer
