#include "model/SemanticRole.h"

#include <QStringList>

namespace gloamer {

QLatin1StringView storedName(SemanticRole role)
{
    switch (role) {
    case SemanticRole::givenName:
        return QLatin1StringView("givenName");
    case SemanticRole::familyName:
        return QLatin1StringView("familyName");
    case SemanticRole::fullName:
        return QLatin1StringView("fullName");
    case SemanticRole::email:
        return QLatin1StringView("email");
    case SemanticRole::tel:
        return QLatin1StringView("tel");
    case SemanticRole::streetAddress:
        return QLatin1StringView("streetAddress");
    case SemanticRole::city:
        return QLatin1StringView("city");
    case SemanticRole::postalCode:
        return QLatin1StringView("postalCode");
    case SemanticRole::country:
        return QLatin1StringView("country");
    case SemanticRole::organization:
        return QLatin1StringView("organization");
    case SemanticRole::nationalID:
        return QLatin1StringView("nationalID");
    }
    return {};
}

std::optional<SemanticRole> semanticRoleFromStoredName(QStringView name)
{
    for (SemanticRole role : allSemanticRoles) {
        if (name == storedName(role))
            return role;
    }
    return std::nullopt;
}

QString logNames(const QList<SemanticRole>& roles)
{
    QStringList names;
    names.reserve(roles.size());
    for (SemanticRole role : roles)
        names << QString(storedName(role));
    return names.join(u'|');
}

} // namespace gloamer
