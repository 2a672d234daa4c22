#include "suggestions/SuggestionStore.h"

#include "LearnedValuesWorld.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using test::fieldNamed;

class SuggestionStoreTest : public testing::Test {
protected:
    test::LearnedValuesWorld world;
    QString file = world.path(QStringLiteral("suggestions.json"));
    std::unique_ptr<SuggestionStore> store = std::make_unique<SuggestionStore>(file, world.writer, world.clock());
    FieldContext email = fieldNamed(QStringLiteral("userEmail"));

    QStringList valuesOf(const FieldContext& context) const
    {
        QStringList values;
        for (const FieldSuggestion& s : store->candidates(context))
            values << s.value;
        return values;
    }
    void reopen()
    {
        world.writer.flush();
        store = std::make_unique<SuggestionStore>(file, world.writer, world.clock());
    }
};

TEST_F(SuggestionStoreTest, EmailSpellingsBecomeOneEntryOtherTextsStayApart)
{
    store->record(email, QStringLiteral("Ada@Example.COM"), LearnSource::Explicit);
    store->record(email, QStringLiteral("ada@example.com"), LearnSource::Explicit);
    store->record(email, QStringLiteral("Lovelace"), LearnSource::Explicit);
    store->record(email, QStringLiteral("lovelace"), LearnSource::Explicit);

    const QList<FieldSuggestion> list = store->candidates(email);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].value, QStringLiteral("ada@example.com"));
    EXPECT_EQ(list[0].count, 2);
    reopen();
    EXPECT_EQ(store->candidates(email), list);
}

TEST_F(SuggestionStoreTest, SeventhValueDisplacesTheLeastRecentOfEqualUse)
{
    for (int i = 0; i < 6; ++i) {
        store->record(email, QStringLiteral("v%1").arg(i), LearnSource::Explicit);
        world.advance(1);
    }
    store->record(email, QStringLiteral("v6"), LearnSource::Explicit);
    EXPECT_EQ(valuesOf(email), (QStringList{"v6", "v5", "v4", "v3", "v2", "v1"}));

    // With every other value used twice, a new value of one use is the one dropped.
    for (const QString& v : valuesOf(email)) {
        world.advance(1);
        store->record(email, v, LearnSource::Explicit);
    }
    store->record(email, QStringLiteral("late"), LearnSource::Explicit);
    EXPECT_FALSE(valuesOf(email).contains(QStringLiteral("late")));
    EXPECT_EQ(valuesOf(email).size(), 6);
}

TEST_F(SuggestionStoreTest, TypedOnlyFlagIsClearedByExplicitUseAndNeverSetAgain)
{
    store->record(email, QStringLiteral("ada@example.com"), LearnSource::Typed);
    EXPECT_EQ(store->candidates(email).first().typedOnly, true);
    store->record(email, QStringLiteral("ada@example.com"), LearnSource::Explicit);
    EXPECT_EQ(store->candidates(email).first().typedOnly, std::nullopt);
    store->record(email, QStringLiteral("ada@example.com"), LearnSource::Typed);
    EXPECT_EQ(store->candidates(email).first().typedOnly, std::nullopt);
    EXPECT_EQ(store->candidates(email).first().count, 3);
}

TEST_F(SuggestionStoreTest, EvictionPrefersAllTypedOnlyThenOldestUse)
{
    // 499 explicit fields, one typed-only field used last, then one more explicit field.
    for (int i = 0; i < 499; ++i) {
        store->record(fieldNamed(QStringLiteral("field%1").arg(i)), QStringLiteral("x"), LearnSource::Explicit);
        world.advance(1);
    }
    store->record(fieldNamed(QStringLiteral("typedField")), QStringLiteral("t"), LearnSource::Typed);
    world.advance(1);
    store->record(fieldNamed(QStringLiteral("newField")), QStringLiteral("n"), LearnSource::Explicit);
    EXPECT_EQ(store->entries().size(), 500);
    EXPECT_TRUE(store->candidates(fieldNamed(QStringLiteral("typedField"))).isEmpty());

    // Without typed-only fields, the one whose newest use is oldest goes.
    world.advance(1);
    store->record(fieldNamed(QStringLiteral("another")), QStringLiteral("a"), LearnSource::Explicit);
    EXPECT_EQ(store->entries().size(), 500);
    EXPECT_TRUE(store->candidates(fieldNamed(QStringLiteral("field0"))).isEmpty());
    EXPECT_FALSE(store->candidates(fieldNamed(QStringLiteral("field1"))).isEmpty());
}

TEST_F(SuggestionStoreTest, BlockedFieldKeepsOldValuesButOffersAndLearnsNothing)
{
    store->record(email, QStringLiteral("old"), LearnSource::Explicit);
    store->block(*email.signature());
    store->record(email, QStringLiteral("new"), LearnSource::Explicit);
    EXPECT_TRUE(store->candidates(email).isEmpty());
    EXPECT_EQ(store->entries().value(*email.signature()).size(), 1);
    reopen();
    EXPECT_TRUE(store->blockedSignatures().contains(*email.signature()));
    store->clearBlocklist();
    EXPECT_EQ(valuesOf(email), QStringList{"old"});
}

TEST_F(SuggestionStoreTest, RemovingEverywhereTrimsAndFoldsCaseButOneFieldRemovalDoesNot)
{
    const FieldContext other = fieldNamed(QStringLiteral("contact"));
    store->record(email, QStringLiteral("Ada@Example.com"), LearnSource::Explicit);
    store->record(other, QStringLiteral("ada@example.com"), LearnSource::Explicit);
    store->record(other, QStringLiteral("keep"), LearnSource::Explicit);
    store->setCurrentSuggestionFieldName(QStringLiteral("Email"));
    store->setCurrentSuggestion(store->candidates(email).first());

    store->remove(*other.signature(), QStringLiteral(" ada@example.com "));
    EXPECT_EQ(valuesOf(other).size(), 2);

    store->remove(QStringLiteral(" ADA@example.com\n"));
    EXPECT_TRUE(store->candidates(email).isEmpty());
    EXPECT_FALSE(store->entries().contains(*email.signature()));
    EXPECT_EQ(valuesOf(other), QStringList{"keep"});
    EXPECT_EQ(store->currentSuggestion(), std::nullopt);
    EXPECT_EQ(store->currentSuggestionFieldName(), std::nullopt);
}

TEST_F(SuggestionStoreTest, ResetCountRanksTheValueLast)
{
    store->record(email, QStringLiteral("a"), LearnSource::Explicit);
    world.advance(1);
    store->record(email, QStringLiteral("b"), LearnSource::Explicit);
    store->resetCount(email, QStringLiteral("b"));
    EXPECT_EQ(valuesOf(email), (QStringList{"a", "b"}));
    EXPECT_EQ(store->candidates(email).last().count, 0);
}

TEST_F(SuggestionStoreTest, ForgetTypedOnlyDropsFieldsLeftEmpty)
{
    const FieldContext typed = fieldNamed(QStringLiteral("typed"));
    store->record(typed, QStringLiteral("t"), LearnSource::Typed);
    store->record(email, QStringLiteral("t"), LearnSource::Typed);
    store->record(email, QStringLiteral("kept"), LearnSource::Explicit);
    store->forgetTypedOnly();
    EXPECT_FALSE(store->entries().contains(*typed.signature()));
    EXPECT_EQ(valuesOf(email), QStringList{"kept"});
}

struct FileFormCase {
    const char* name;
    const char* json;
    int signatures;
    int blocked;
    bool setAside;
};

const FileFormCase fileFormCases[] = {
    {"current", R"({"entries":{"a|||role=AXTextField":[{"value":"x","count":2,"lastUsed":700000000,"typedOnly":true}]},
                    "blockedSignatures":["b"]})",
        1, 1, false},
    {"entries_without_blocked", R"({"entries":{"a":[{"value":"x","count":1,"lastUsed":0}]}})", 1, 0, false},
    {"blocked_not_strings", R"({"entries":{"a":[{"value":"x","count":1,"lastUsed":0}]},"blockedSignatures":[1]})", 1, 0,
        false},
    {"older_single_records", R"({"entries":{"a":{"value":"x","count":1,"lastUsed":0}},"blockedSignatures":["b"]})", 1,
        1, false},
    {"oldest_top_level", R"({"a":{"value":"x","count":1,"lastUsed":0},"c":{"value":"y","count":3,"lastUsed":5}})", 2, 0,
        false},
    {"record_missing_count", R"({"entries":{"a":[{"value":"x","lastUsed":0}]}})", 0, 0, true},
    {"not_json", "{entries", 0, 0, true},
};

class SuggestionFileForms : public testing::TestWithParam<FileFormCase> { };

TEST_P(SuggestionFileForms, LoadOrSetAside)
{
    const FileFormCase& c = GetParam();
    test::LearnedValuesWorld world;
    world.writeFile(QStringLiteral("suggestions.json"), c.json);
    SuggestionStore store(world.path(QStringLiteral("suggestions.json")), world.writer, world.clock());
    EXPECT_EQ(store.entries().size(), c.signatures);
    EXPECT_EQ(store.blockedSignatures().size(), c.blocked);
    EXPECT_EQ(world.setAside(QStringLiteral("suggestions.json")).size(), c.setAside ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Files, SuggestionFileForms, testing::ValuesIn(fileFormCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SuggestionStoreTest, OldestFormIsWrittenBackInCurrentFormAtNextChange)
{
    world.writeFile(QStringLiteral("suggestions.json"),
        R"({"a":{"value":"Ada@Example.com","count":1,"lastUsed":0,"typedOnly":true}})");
    reopen();
    EXPECT_EQ(store->entries().value(QStringLiteral("a")).first().value, QStringLiteral("ada@example.com"));
    store->record(email, QStringLiteral("x"), LearnSource::Explicit);
    const QByteArray written = world.readFile(QStringLiteral("suggestions.json"));
    EXPECT_TRUE(written.contains(R"("a":[{"value":"ada@example.com","count":1,"lastUsed":0.0,"typedOnly":true}])"))
        << written.constData();
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(SuggestionStoreTest, PruneRemovesMarkedSignaturesAfterOneBackup)
{
    const auto isSearch = [](const QString& signature) { return signature.contains(u"search"); };
    store->record(email, QStringLiteral("x"), LearnSource::Explicit);
    EXPECT_EQ(store->pruneSearchBoxes(isSearch), 0);
    EXPECT_FALSE(QFileInfo::exists(file + SuggestionStore::pruneBackupSuffix));

    store->record(fieldNamed(QStringLiteral("searchQuery")), QStringLiteral("q"), LearnSource::Explicit);
    store->block(QStringLiteral("org.example.form||search|role=AXTextField"));
    store->block(*fieldNamed(QStringLiteral("searchQuery")).signature());
    const QByteArray before = world.readFile(QStringLiteral("suggestions.json"));
    EXPECT_EQ(store->pruneSearchBoxes(isSearch), 2);
    EXPECT_EQ(world.readFile(QStringLiteral("suggestions.json") + SuggestionStore::pruneBackupSuffix), before);
    EXPECT_EQ(store->entries().size(), 1);
    EXPECT_TRUE(store->blockedSignatures().isEmpty());

    store->clearAll();
    EXPECT_FALSE(QFileInfo::exists(file + SuggestionStore::pruneBackupSuffix));
}

TEST_F(SuggestionStoreTest, PruneChangesNothingWhenTheBackupFails)
{
    store->record(fieldNamed(QStringLiteral("searchQuery")), QStringLiteral("q"), LearnSource::Explicit);
    ASSERT_TRUE(QDir().mkpath(file + SuggestionStore::pruneBackupSuffix)); // a folder where the backup goes
    EXPECT_EQ(store->pruneSearchBoxes([](const QString&) { return true; }), std::nullopt);
    EXPECT_EQ(store->entries().size(), 1);
}

TEST_F(SuggestionStoreTest, SavesOffTheCallerAndReportsAFailedSave)
{
    store->record(email, QStringLiteral("ada@example.com"), LearnSource::Explicit);
    EXPECT_TRUE(world.readFile(QStringLiteral("suggestions.json")).contains("ada@example.com"));

    // A folder standing where the file goes makes the next save fail.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));
    int failures = 0;
    QObject::connect(store.get(), &SuggestionStore::saveFailed, [&] { ++failures; });
    store->record(email, QStringLiteral("grace@example.com"), LearnSource::Explicit);
    world.writer.flush();
    EXPECT_EQ(failures, 1);
}

} // namespace
} // namespace gloamer
