#include "suggestions/SuggestionStore.h"

#include "LearnedValuesWorld.h"

#include <QFileInfo>

#include <limits>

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

// A floating-label form writes one space as every field's placeholder. A file from when that space keyed
// the fields holds the values of all of them under one signature, and a dismissal of one field there
// stood for all: neither reaches a field now, and the file still loads whole.
TEST_F(SuggestionStoreTest, ValuesFiledUnderABlankPlaceholderReachNoField)
{
    const auto floating = [](const QString& placeholder, const QString& label) {
        FieldContext context;
        context.appBundleID = QStringLiteral("firefox-esr");
        context.urlHost = QStringLiteral("shop.example");
        context.fieldRole = QStringLiteral("AXTextField");
        context.fieldPlaceholder = placeholder;
        context.fieldLabel = label;
        return context;
    };
    const FieldContext name = floating(QStringLiteral(" "), QStringLiteral("Full name"));
    const FieldContext address = floating(QStringLiteral("\u00a0"), QStringLiteral("Email"));
    world.writeFile(
        QStringLiteral("suggestions.json"), R"({"entries":{"firefox-esr|shop.example|ph= |role=AXTextField":[
        {"value":"ada@example.org","count":1,"lastUsed":800000000},
        {"value":"Ada Lovelace","count":1,"lastUsed":700000000}]},
        "blockedSignatures":["firefox-esr|shop.example|ph=\u00a0|role=AXTextField"]})");
    reopen();
    ASSERT_EQ(store->entries().size(), 1);
    ASSERT_EQ(store->blockedSignatures().size(), 1);
    EXPECT_NE(name.signature(), address.signature());
    EXPECT_TRUE(valuesOf(name).isEmpty());
    EXPECT_TRUE(valuesOf(address).isEmpty());

    store->record(name, QStringLiteral("Ada Lovelace"), LearnSource::Explicit);
    store->record(address, QStringLiteral("ada@example.org"), LearnSource::Explicit);
    EXPECT_EQ(valuesOf(name), QStringList{"Ada Lovelace"});
    EXPECT_EQ(valuesOf(address), QStringList{"ada@example.org"});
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

// The same table drives recording, forgetting in one field and everywhere, resetting and loading:
// each must treat two spellings of one text as one value, and keep the spelling first stored.
class SuggestionSpellings : public SuggestionStoreTest, public testing::WithParamInterface<test::SpellingCase> { };

TEST_P(SuggestionSpellings, OneTextHowEverItIsSpelled)
{
    const test::SpellingCase& c = GetParam();
    const FieldContext other = fieldNamed(QStringLiteral("contact"));
    store->record(email, c.first, LearnSource::Explicit);
    world.advance(1);
    store->record(email, c.second, LearnSource::Typed);
    const QStringList both = c.oneValue ? QStringList{c.first} : QStringList{c.second, c.first};
    EXPECT_EQ(valuesOf(email), both);
    EXPECT_EQ(store->candidates(email).first().count, c.oneValue ? 2 : 1);
    reopen();
    EXPECT_EQ(valuesOf(email), both);

    store->resetCount(email, c.second);
    EXPECT_EQ(store->candidates(email).last().value, c.oneValue ? c.first : c.second);
    EXPECT_EQ(store->candidates(email).last().count, 0);

    store->record(other, c.first, LearnSource::Explicit);
    store->remove(*other.signature(), c.second);
    EXPECT_EQ(valuesOf(other), c.oneValue ? QStringList() : QStringList{c.first});

    // Forgetting everywhere (as deleting the value or marking its clip secret does) leaves neither
    // spelling in the file.
    store->record(other, c.first, LearnSource::Explicit);
    store->setCurrentSuggestionFieldName(QStringLiteral("Contact"));
    store->setCurrentSuggestion(store->candidates(other).first());
    store->remove(QStringLiteral(" ") + c.second + QStringLiteral("\n"));
    EXPECT_EQ(store->currentSuggestion().has_value(), !c.oneValue);
    if (c.oneValue) {
        EXPECT_TRUE(store->entries().isEmpty());
        const QString written = QString::fromUtf8(world.readFile(QStringLiteral("suggestions.json")));
        EXPECT_FALSE(written.contains(c.first) || written.contains(c.second)) << written.toStdString();
    } else {
        EXPECT_EQ(valuesOf(email), QStringList{c.first});
        EXPECT_EQ(valuesOf(other), QStringList{c.first});
    }
}

TEST_P(SuggestionSpellings, FileHoldingBothSpellingsLoadsAsOneValue)
{
    const test::SpellingCase& c = GetParam();
    const QString json = QStringLiteral(R"({"entries":{"%1":[{"value":"%2","count":2,"lastUsed":10,"typedOnly":true},
        {"value":"%3","count":3,"lastUsed":20,"typedOnly":true}]}})")
                             .arg(*email.signature(), c.first, c.second);
    world.writeFile(QStringLiteral("suggestions.json"), json.toUtf8());
    reopen();
    if (c.oneValue) {
        ASSERT_EQ(store->candidates(email).size(), 1);
        EXPECT_EQ(store->candidates(email).first().value, c.first);
        EXPECT_EQ(store->candidates(email).first().count, 5);
    } else {
        EXPECT_EQ(valuesOf(email), (QStringList{c.second, c.first}));
    }
}

INSTANTIATE_TEST_SUITE_P(Spellings, SuggestionSpellings, testing::ValuesIn(test::spellingCases), test::spellingName);

TEST_F(SuggestionStoreTest, CountsFromADamagedFileAreClampedAndNeverWrap)
{
    const QString json = QStringLiteral(R"({"entries":{"%1":[
        {"value":"Ada@X.org","count":9223372036854775807,"lastUsed":30},
        {"value":"ada@x.org","count":9223372036854775807,"lastUsed":30},
        {"value":"most","count":9223372036854775807,"lastUsed":20},
        {"value":"negative","count":-9223372036854775808,"lastUsed":40}]}})")
                             .arg(*email.signature());
    world.writeFile(QStringLiteral("suggestions.json"), json.toUtf8());
    reopen();
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    const auto countOf = [&](const QString& value) {
        for (const FieldSuggestion& s : store->candidates(email))
            if (s.value == value)
                return s.count;
        return qint64(-1);
    };
    EXPECT_EQ(valuesOf(email), (QStringList{"ada@x.org", "most", "negative"}));
    EXPECT_EQ(countOf(QStringLiteral("ada@x.org")), most);
    EXPECT_EQ(countOf(QStringLiteral("negative")), 0);

    store->record(email, QStringLiteral("most"), LearnSource::Explicit);
    store->record(email, QStringLiteral("negative"), LearnSource::Explicit);
    EXPECT_EQ(countOf(QStringLiteral("most")), most);
    EXPECT_EQ(countOf(QStringLiteral("negative")), 1);
    reopen();
    EXPECT_EQ(countOf(QStringLiteral("most")), most);
    EXPECT_TRUE(world.setAside(QStringLiteral("suggestions.json")).isEmpty());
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

    // Saves make no missing folder: with the data folder gone, the next save fails.
    world.writer.flush();
    ASSERT_TRUE(QDir(world.dir.path()).removeRecursively());
    int failures = 0;
    QObject::connect(store.get(), &SuggestionStore::saveFailed, [&] { ++failures; });
    store->record(email, QStringLiteral("grace@example.com"), LearnSource::Explicit);
    world.writer.flush();
    EXPECT_EQ(failures, 1);
}

} // namespace
} // namespace gloamer
