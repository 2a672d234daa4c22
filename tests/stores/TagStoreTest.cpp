#include "StoreTestSupport.h"
#include "stores/TagStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace gloamer;
using namespace gloamer::test;

namespace {

class TagStoreTest : public StoreFixture {
protected:
    TagStoreTest() : StoreFixture(QStringLiteral("tags.json")) { }
};

TEST_F(TagStoreTest, ChangesSaveAndPublishOnceEach)
{
    auto store = open<TagStore>();
    QSignalSpy spy(store.get(), &TagStore::tagsChanged);
    const Tag a = store->add("work", "5e9eff");
    EXPECT_EQ(store->tag(a.id), a);
    struct Case {
        const char* name;
        std::function<void()> act;
        bool saves;
    };
    const Case cases[] = {
        {"rename to same", [&] { store->rename(a.id, "work"); }, true},
        {"rename to empty", [&] { store->rename(a.id, ""); }, true},
        {"rename unknown", [&] { store->rename(QUuid::createUuid(), "x"); }, false},
        {"recolor unknown", [&] { store->recolor(QUuid::createUuid(), "000000"); }, false},
        {"remove unknown", [&] { store->remove(QUuid::createUuid()); }, true},
    };
    for (const Case& tc : cases) {
        forgetFile();
        const int before = spy.count();
        tc.act();
        EXPECT_EQ(written(), tc.saves) << tc.name;
        EXPECT_EQ(spy.count() - before, tc.saves ? 1 : 0) << tc.name;
    }
    auto reloaded = open<TagStore>();
    EXPECT_EQ(reloaded->tags().size(), 1);
    EXPECT_EQ(reloaded->tags().first().name, QString());
}

TEST_F(TagStoreTest, DuplicateIdsFromAFile)
{
    const QString id = uuidText(QUuid::createUuid());
    ASSERT_TRUE(writeAll(path(),
        QStringLiteral(R"([{"id":"%1","name":"first","colorHex":"1"},{"id":"%1","name":"second","colorHex":"2"}])")
            .arg(id)
            .toUtf8()));
    auto store = open<TagStore>();
    const QUuid uuid = *uuidFromText(QStringView(id));
    EXPECT_EQ(store->tags().size(), 2);
    EXPECT_EQ(store->tag(uuid)->name, QStringLiteral("first"));
    store->rename(uuid, "renamed");
    EXPECT_EQ(store->tags()[0].name, QStringLiteral("renamed"));
    EXPECT_EQ(store->tags()[1].name, QStringLiteral("second"));
    store->remove(uuid);
    EXPECT_TRUE(store->tags().isEmpty());
    EXPECT_FALSE(store->tag(uuid).has_value());
}

TEST_F(TagStoreTest, UnreadableFileIsSetAsideAndTheFirstTagWritesAFreshOne)
{
    ASSERT_TRUE(writeAll(path(), R"({"not":"an array"})"));
    auto store = open<TagStore>();
    EXPECT_TRUE(store->tags().isEmpty());
    EXPECT_EQ(QDir(m_dir.path()).entryList({"tags.json.corrupt-*"}).size(), 1);
    store->add("fresh", "ffffff");
    EXPECT_TRUE(bytes().contains("fresh"));
}

} // namespace
