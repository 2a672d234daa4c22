#include "suggestions/SemanticRoleStore.h"

#include "LearnedValuesWorld.h"
#include "support/LogCapture.h"
#include "suggestions/LearnedValues.h"

#include <limits>

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using R = SemanticRole;

class SemanticRoleStoreTest : public testing::Test {
protected:
    test::LearnedValuesWorld world;
    QString file = world.path(QStringLiteral("roles.json"));
    std::unique_ptr<SemanticRoleStore> store = std::make_unique<SemanticRoleStore>(file, world.writer, world.clock());

    QStringList offered(SemanticRole role) const
    {
        QStringList values;
        for (const RoleValue& r : store->candidates(role))
            values << r.value;
        return values;
    }
    RoleValue entry(SemanticRole role, const QString& value) const
    {
        for (const RoleValue& r : store->roles().value(role))
            if (r.value == value)
                return r;
        return {};
    }
    void reopen()
    {
        world.writer.flush();
        store = std::make_unique<SemanticRoleStore>(file, world.writer, world.clock());
    }
};

TEST_F(SemanticRoleStoreTest, PromotedByASecondUseOrASecondPlace)
{
    store->record(R::email, QStringLiteral("a@x.org"), QStringLiteral("sig1"), LearnSource::Explicit);
    store->record(R::email, QStringLiteral("b@x.org"), QStringLiteral("sig1"), LearnSource::Explicit);
    EXPECT_TRUE(offered(R::email).isEmpty());

    store->record(R::email, QStringLiteral("A@X.org"), QStringLiteral("sig1"), LearnSource::Explicit);
    EXPECT_EQ(entry(R::email, "a@x.org").promotingSignatures.size(), 1);
    store->record(R::email, QStringLiteral("b@x.org"), QStringLiteral("sig2"), LearnSource::Explicit);
    EXPECT_EQ(offered(R::email), (QStringList{"a@x.org", "b@x.org"}));
    EXPECT_EQ(entry(R::email, "b@x.org").promotingSignatures,
        (QStringList{LearnedValues::signatureDigest("sig1"), LearnedValues::signatureDigest("sig2")}));
    EXPECT_FALSE(world.readFile("roles.json").contains("sig1"));
}

TEST_F(SemanticRoleStoreTest, KeepsTheLastEightPlaces)
{
    for (int i = 1; i <= 9; ++i)
        store->record(R::city, QStringLiteral("Haifa"), QStringLiteral("sig%1").arg(i), LearnSource::Explicit);
    QStringList expected;
    for (int i = 2; i <= 9; ++i)
        expected << LearnedValues::signatureDigest(QStringLiteral("sig%1").arg(i));
    EXPECT_EQ(entry(R::city, "Haifa").promotingSignatures, expected);
}

TEST_F(SemanticRoleStoreTest, ThirteenthValueDropsTheStalestBelowTheTopSix)
{
    for (int i = 0; i < 12; ++i) {
        store->record(R::city, QStringLiteral("c%1").arg(i), QStringLiteral("s"), LearnSource::Explicit);
        if (i < 6)
            store->record(R::city, QStringLiteral("c%1").arg(i), QStringLiteral("s"), LearnSource::Explicit);
        world.advance(1);
    }
    store->record(R::city, QStringLiteral("new"), QStringLiteral("s"), LearnSource::Explicit);
    const QList<RoleValue> list = store->roles().value(R::city);
    EXPECT_EQ(list.size(), 12);
    EXPECT_EQ(entry(R::city, "new").count, 1);
    EXPECT_EQ(entry(R::city, "c6").count, 0); // gone: the least recent of the rest
    EXPECT_EQ(offered(R::city).size(), 6);
}

TEST_F(SemanticRoleStoreTest, NeverRecordsSecretsOverlongOrEmpty)
{
    store->record(R::nationalID, QString(65537, u'7'), QStringLiteral("s"), LearnSource::Explicit);
    store->record(R::nationalID, QStringLiteral("ghp_abcdefghijklmnopqrstuvwxyz0123456789"), QStringLiteral("s"),
        LearnSource::Explicit);
    store->record(R::nationalID, QString(), QStringLiteral("s"), LearnSource::Explicit);
    store->record(R::nationalID, QStringLiteral("x"), QString(), LearnSource::Explicit);
    EXPECT_TRUE(store->roles().isEmpty());
    EXPECT_TRUE(world.readFile("roles.json").isEmpty());
}

struct ResetCase {
    const char* name;
    int count;
    int places;
    qint64 expected;
};

const ResetCase resetCases[] = {
    {"promoted_by_uses_stays_promoted", 5, 1, 2},
    {"promoted_by_places", 5, 2, 0},
    {"never_promoted", 1, 1, 0},
};

class RoleResetCount : public testing::TestWithParam<ResetCase> { };

TEST_P(RoleResetCount, LeavesTheExpectedCount)
{
    const ResetCase& c = GetParam();
    test::LearnedValuesWorld world;
    SemanticRoleStore store(world.path("roles.json"), world.writer, world.clock());
    for (int i = 0; i < c.count; ++i)
        store.record(R::tel, QStringLiteral("0501234567"), QStringLiteral("s%1").arg(i < c.places ? i : 0),
            LearnSource::Explicit);
    store.resetCount(R::tel, QStringLiteral("0501234567"));
    EXPECT_EQ(store.roles().value(R::tel).first().count, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, RoleResetCount, testing::ValuesIn(resetCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SemanticRoleStoreTest, TypedOnlyLastsUntilTheFirstExplicitUse)
{
    store->record(R::givenName, QStringLiteral("Ada"), QStringLiteral("s"), LearnSource::Typed);
    store->record(R::givenName, QStringLiteral("Ada"), QStringLiteral("s"), LearnSource::Typed);
    store->record(R::familyName, QStringLiteral("Byron"), QStringLiteral("s"), LearnSource::Typed);
    EXPECT_EQ(entry(R::givenName, "Ada").typedOnly, true);
    store->record(R::givenName, QStringLiteral("Ada"), QStringLiteral("s"), LearnSource::Explicit);
    store->forgetTypedOnly();
    EXPECT_EQ(entry(R::givenName, "Ada").count, 3);
    EXPECT_FALSE(store->roles().contains(R::familyName));
}

TEST_F(SemanticRoleStoreTest, RemovingEverywhereTrimsAndFoldsCaseButOneRoleRemovalDoesNot)
{
    store->record(R::email, QStringLiteral("ada@x.org"), QStringLiteral("s"), LearnSource::Explicit);
    store->record(R::tel, QStringLiteral("ada@x.org"), QStringLiteral("s"), LearnSource::Explicit);
    store->remove(R::email, QStringLiteral(" ADA@x.org "));
    EXPECT_TRUE(store->roles().contains(R::email));
    store->remove(QStringLiteral(" ADA@x.org "));
    EXPECT_TRUE(store->roles().isEmpty());
    reopen();
    EXPECT_TRUE(store->roles().isEmpty());
}

class RoleSpellings : public SemanticRoleStoreTest, public testing::WithParamInterface<test::SpellingCase> { };

TEST_P(RoleSpellings, OneTextHowEverItIsSpelled)
{
    const test::SpellingCase& c = GetParam();
    store->record(R::givenName, c.first, QStringLiteral("sig1"), LearnSource::Explicit);
    world.advance(1);
    store->record(R::givenName, c.second, QStringLiteral("sig2"), LearnSource::Explicit);
    // Two places make one value promoted; two values used once each are not.
    EXPECT_EQ(offered(R::givenName), c.oneValue ? QStringList{c.first} : QStringList());
    EXPECT_EQ(entry(R::givenName, c.first).promotingSignatures.size(), c.oneValue ? 2 : 1);
    reopen();
    EXPECT_EQ(store->roles().value(R::givenName).size(), c.oneValue ? 1 : 2);

    store->resetCount(R::givenName, c.second);
    EXPECT_EQ(entry(R::givenName, c.first).count, c.oneValue ? 0 : 1);

    store->remove(R::givenName, c.second);
    EXPECT_EQ(store->roles().contains(R::givenName), !c.oneValue);

    // Forgetting everywhere (as deleting the value or marking its clip secret does) leaves neither
    // spelling in the file.
    store->record(R::givenName, c.first, QStringLiteral("sig1"), LearnSource::Explicit);
    store->record(R::fullName, c.first, QStringLiteral("sig1"), LearnSource::Explicit);
    store->remove(QStringLiteral(" ") + c.second + QStringLiteral(" "));
    if (c.oneValue) {
        EXPECT_TRUE(store->roles().isEmpty());
        const QString written = QString::fromUtf8(world.readFile("roles.json"));
        EXPECT_FALSE(written.contains(c.first) || written.contains(c.second)) << written.toStdString();
    } else {
        EXPECT_EQ(entry(R::fullName, c.first).count, 1);
    }
}

TEST_P(RoleSpellings, FileHoldingBothSpellingsLoadsAsOneValue)
{
    const test::SpellingCase& c = GetParam();
    const QString json = QStringLiteral(R"({"version":1,"roles":{"city":[
        {"value":"%1","count":1,"lastUsed":10,"promotingSignatures":["d1"]},
        {"value":"%2","count":1,"lastUsed":20,"promotingSignatures":["d2"]}]}})")
                             .arg(c.first, c.second);
    world.writeFile("roles.json", json.toUtf8());
    reopen();
    if (c.oneValue) {
        EXPECT_EQ(offered(R::city), QStringList{c.first});
        EXPECT_EQ(entry(R::city, c.first).promotingSignatures, (QStringList{"d1", "d2"}));
    } else {
        EXPECT_TRUE(offered(R::city).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Spellings, RoleSpellings, testing::ValuesIn(test::spellingCases), test::spellingName);

TEST_F(SemanticRoleStoreTest, CountsFromADamagedFileAreClampedAndNeverWrap)
{
    world.writeFile("roles.json", R"({"version":1,"roles":{"city":[
        {"value":"Haifa","count":9223372036854775807,"lastUsed":30,"promotingSignatures":["d1"]},
        {"value":"Haifa","count":9223372036854775807,"lastUsed":30,"promotingSignatures":["d2"]},
        {"value":"Acre","count":9223372036854775807,"lastUsed":20,"promotingSignatures":[]},
        {"value":"Eilat","count":-2,"lastUsed":40,"promotingSignatures":["d1"]}]}})");
    reopen();
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    EXPECT_EQ(offered(R::city), (QStringList{"Haifa", "Acre"}));
    EXPECT_EQ(entry(R::city, "Haifa").count, most);
    EXPECT_EQ(entry(R::city, "Eilat").count, 0);

    store->record(R::city, QStringLiteral("Acre"), QStringLiteral("s"), LearnSource::Explicit);
    store->record(R::city, QStringLiteral("Eilat"), QStringLiteral("s"), LearnSource::Explicit);
    EXPECT_EQ(entry(R::city, "Acre").count, most);
    EXPECT_EQ(entry(R::city, "Eilat").count, 1);
    reopen();
    EXPECT_EQ(entry(R::city, "Acre").count, most);
    EXPECT_TRUE(world.setAside("roles.json").isEmpty());
}

struct RolesFileCase {
    const char* name;
    const char* json;
    int roles;
    bool setAside;
    const char* warning;
};

const RolesFileCase rolesFileCases[] = {
    {"current",
        R"({"version":1,"roles":{"email":[{"value":"a@x.org","count":2,"lastUsed":0,"promotingSignatures":["d1"]}]}})",
        1, false, nullptr},
    {"version_0_read_with_warning",
        R"({"version":0,"roles":{"city":[{"value":"Haifa","count":1,"lastUsed":0,"promotingSignatures":[]}]}})", 1,
        false, "roles.json is version 0 (this build writes 1) - reading the roles it recognizes"},
    {"version_3_set_aside_and_read",
        R"({"version":3,"roles":{"city":[{"value":"Haifa","count":1,"lastUsed":0,"promotingSignatures":[]}]}})", 1,
        true,
        "roles.json is version 3, newer than this build's 1 - copied it aside before writing; reading the roles this "
        "build recognizes"},
    {"unknown_role_skipped",
        R"({"version":1,"roles":{"homePhone":[],"tel":[{"value":"1","count":1,"lastUsed":0,"promotingSignatures":[]}]}})",
        1, false, "unknown role 'homePhone' in roles.json - skipped"},
    {"missing_version", R"({"roles":{}})", 0, true, nullptr},
    {"record_missing_digests", R"({"version":1,"roles":{"tel":[{"value":"1","count":1,"lastUsed":0}]}})", 0, true,
        nullptr},
};

class RolesFileForms : public testing::TestWithParam<RolesFileCase> { };

TEST_P(RolesFileForms, LoadWarnOrSetAside)
{
    const RolesFileCase& c = GetParam();
    test::LearnedValuesWorld world;
    world.writeFile("roles.json", c.json);
    test::LogCapture log;
    SemanticRoleStore store(world.path("roles.json"), world.writer, world.clock());
    EXPECT_EQ(store.roles().size(), c.roles);
    EXPECT_EQ(world.setAside("roles.json").size(), c.setAside ? 1 : 0);
    if (c.warning) {
        EXPECT_TRUE(log.messages().contains(QString::fromUtf8(c.warning))) << log.messages().join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RolesFileForms, testing::ValuesIn(rolesFileCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SemanticRoleStoreTest, NewerFileIsReplacedByTheCurrentFormAtOnce)
{
    world.writeFile("roles.json",
        R"({"version":3,"roles":{"city":[{"value":"Haifa","count":2,"lastUsed":0,"promotingSignatures":[]}]}})");
    reopen();
    // A restart without any change in between still finds the roles.
    reopen();
    EXPECT_EQ(offered(R::city), QStringList{"Haifa"});
    EXPECT_TRUE(world.readFile("roles.json").startsWith(R"({"version":1,)"));
}

TEST_F(SemanticRoleStoreTest, ReportsAFailedSave)
{
    // Saves make no missing folder: with the data folder gone, the save fails.
    world.writer.flush();
    ASSERT_TRUE(QDir(world.dir.path()).removeRecursively());
    int failures = 0;
    QObject::connect(store.get(), &SemanticRoleStore::saveFailed, [&] { ++failures; });
    store->record(R::city, QStringLiteral("Haifa"), QStringLiteral("s1"), LearnSource::Explicit);
    world.writer.flush();
    EXPECT_EQ(failures, 1);
}

} // namespace
} // namespace gloamer
