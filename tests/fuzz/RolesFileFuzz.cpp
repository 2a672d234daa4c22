// The roles file decoder, and what loading makes of each role's list. A count from a damaged or
// hand-edited file is never negative, merging two spellings of a value never wraps it, and the roles
// that load must save and read back the same.
#include "FuzzInput.h"

#include "platform/TextUtil.h"
#include "suggestions/LearnedValueCodec.h"
#include "suggestions/LearnedValues.h"

using namespace gloamer;

namespace {

QHash<SemanticRole, QList<RoleValue>> known(const LearnedValueCodec::RolesFile& file)
{
    QHash<SemanticRole, QList<RoleValue>> roles;
    for (const auto& [name, list] : file.roles) {
        if (const auto role = semanticRoleFromStoredName(name))
            roles.insert(*role, LearnedValues::rankedByUse(LearnedValues::mergingSpellings(list)));
    }
    return roles;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = LearnedValueCodec::decodeRoles(fuzz::bytes(data, size));
    if (!file)
        return 0;
    for (const auto& [name, list] : file->roles) {
        for (const RoleValue& r : list)
            fuzz::check(r.count >= 0, "a decoded count is not negative");
    }
    const QHash<SemanticRole, QList<RoleValue>> roles = known(*file);
    for (const QList<RoleValue>& list : roles) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            fuzz::check(list[i].count >= 0, "merged counts do not wrap");
            for (qsizetype j = 0; j < i; ++j)
                fuzz::check(!TextUtil::canonicallyEqual(list[j].value, list[i].value), "merged values are distinct");
        }
    }
    const auto encoded = LearnedValueCodec::encodeRoles(roles);
    fuzz::check(encoded.has_value(), "decoded roles encode");
    const auto again = LearnedValueCodec::decodeRoles(*encoded);
    fuzz::check(again.has_value() && again->version == LearnedValueCodec::kRolesVersion && known(*again) == roles,
        "encoded roles decode to the same roles");
    return 0;
}
