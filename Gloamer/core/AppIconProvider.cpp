#include "core/AppIconProvider.h"

namespace gloamer {

AppIconProvider::AppIconProvider(const ApplicationDirectory* directory, bool inert)
    : m_directory(directory), m_inert(inert)
{
}

std::optional<QIcon> AppIconProvider::icon(const std::optional<QString>& id)
{
    if (!id || m_inert)
        return std::nullopt;
    if (auto remembered = m_icons.entry(*id))
        return *remembered;
    std::optional<QIcon> found = m_directory ? m_directory->icon(*id) : std::nullopt;
    m_icons.remember(*id, found);
    return found;
}

std::optional<QString> AppIconProvider::displayName(const QString& id)
{
    if (m_inert)
        return std::nullopt;
    if (auto remembered = m_names.entry(id))
        return *remembered;
    std::optional<QString> found = m_directory ? m_directory->displayName(id) : std::nullopt;
    if (found && found->endsWith(QLatin1String(".app")))
        found->chop(4);
    m_names.remember(id, found);
    return found;
}

} // namespace gloamer
