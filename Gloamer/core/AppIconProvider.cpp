#include "core/AppIconProvider.h"

namespace gloamer {

AppIconProvider::AppIconProvider(const ApplicationDirectory* directory, bool inert)
    : directory_(directory), inert_(inert)
{
}

std::optional<QIcon> AppIconProvider::icon(const std::optional<QString>& id)
{
    if (!id || inert_)
        return std::nullopt;
    if (auto remembered = icons_.entry(*id))
        return *remembered;
    std::optional<QIcon> found = directory_ ? directory_->icon(*id) : std::nullopt;
    icons_.remember(*id, found);
    return found;
}

std::optional<QString> AppIconProvider::displayName(const QString& id)
{
    if (inert_)
        return std::nullopt;
    if (auto remembered = names_.entry(id))
        return *remembered;
    std::optional<QString> found = directory_ ? directory_->displayName(id) : std::nullopt;
    if (found && found->endsWith(QLatin1String(".app")))
        found->chop(4);
    names_.remember(id, found);
    return found;
}

} // namespace gloamer
