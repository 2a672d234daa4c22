#include "model/SemanticRole.h"

#include <gtest/gtest.h>

namespace gloamer {
namespace {

TEST(SemanticRole, StoredNamesReadBackAndNothingElseDoes)
{
    for (SemanticRole role : allSemanticRoles)
        EXPECT_EQ(semanticRoleFromStoredName(QString(storedName(role))), role) << storedName(role).data();
    for (const char* other : {"", "Email", "homePhone", "email ", "nationalId"})
        EXPECT_EQ(semanticRoleFromStoredName(QString::fromLatin1(other)), std::nullopt) << other;
}

TEST(SemanticRole, LogNamesJoinInGivenOrder)
{
    EXPECT_EQ(logNames({}), QString());
    EXPECT_EQ(logNames({SemanticRole::email}), QStringLiteral("email"));
    EXPECT_EQ(logNames({SemanticRole::email, SemanticRole::tel}), QStringLiteral("email|tel"));
}

} // namespace
} // namespace gloamer
