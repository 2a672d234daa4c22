#pragma once

#include <QHashFunctions>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace gloamer {

// The kind of field a value is remembered for across sites. The order is the order every per-role loop
// visits the roles in, so it decides how equal confidences are listed: never reorder.
enum class SemanticRole {
    givenName,
    familyName,
    fullName,
    email,
    tel,
    streetAddress,
    city,
    postalCode,
    country,
    organization,
    nationalID,
};

inline constexpr std::array allSemanticRoles{
    SemanticRole::givenName,
    SemanticRole::familyName,
    SemanticRole::fullName,
    SemanticRole::email,
    SemanticRole::tel,
    SemanticRole::streetAddress,
    SemanticRole::city,
    SemanticRole::postalCode,
    SemanticRole::country,
    SemanticRole::organization,
    SemanticRole::nationalID,
};

// The name under which a role is written to disk; stable across versions.
QLatin1StringView storedName(SemanticRole role);
// Exact, case-sensitive; any other text gives nothing.
std::optional<SemanticRole> semanticRoleFromStoredName(QStringView name);

// The stored names joined by "|" for log lines; the empty text for no roles.
QString logNames(const QList<SemanticRole>& roles);

inline size_t qHash(SemanticRole role, size_t seed = 0) noexcept
{
    return ::qHash(int(role), seed);
}

} // namespace gloamer
