#include "StoreTestSupport.h"
#include "stores/TagStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace gloamer;
using namespace gloamer::test;

namespace {

class TagStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString path() const { return dir_.path() + QStringLiteral("/tags.json"); }
    bool written() const { return QFileInfo::exists(path()); }
    void forgetFile() { QFile::remove(path()); }
    QTemporaryDir dir_;
};

TEST_F(TagStoreTest, ChangesSaveAndPublishOnceEach)
{
    TagStore store(path());
    QSignalSpy spy(&store, &TagStore::tagsChanged);
    const Tag a = store.add("work", "5e9eff");
    EXPECT_EQ(store.tag(a.id), a);
    struct Case {
        const char *name;
        std::function<void()> act;
        bool saves;
    };
    const Case cases[] = {
        {"rename to same", [&] { store.rename(a.id, "work"); }, true},
        {"rename to empty", [&] { store.rename(a.id, ""); }, true},
        {"rename unknown", [&] { store.rename(QUuid::createUuid(), "x"); }, false},
        {"recolor unknown", [&] { store.recolor(QUuid::createUuid(), "000000"); }, false},
        {"remove unknown", [&] { store.remove(QUuid::createUuid()); }, true},
    };
    for (const Case &tc : cases) {
        forgetFile();
        const int before = spy.count();
        tc.act();
        EXPECT_EQ(written(), tc.saves) << tc.name;
        EXPECT_EQ(spy.count() - before, tc.saves ? 1 : 0) << tc.name;
    }
    TagStore reloaded(path());
    EXPECT_EQ(reloaded.tags().size(), 1);
    EXPECT_EQ(reloaded.tags().first().name, QString());
}

TEST_F(TagStoreTest, DuplicateIdsFromAFile)
{
    const QString id = uuidText(QUuid::createUuid());
    ASSERT_TRUE(writeAll(path(), QStringLiteral(R"([{"id":"%1","name":"first","colorHex":"1"},{"id":"%1","name":"second","colorHex":"2"}])")
                                     .arg(id)
                                     .toUtf8()));
    TagStore store(path());
    const QUuid uuid = *uuidFromText(QStringView(id));
    EXPECT_EQ(store.tags().size(), 2);
    EXPECT_EQ(store.tag(uuid)->name, QStringLiteral("first"));
    store.rename(uuid, "renamed");
    EXPECT_EQ(store.tags()[0].name, QStringLiteral("renamed"));
    EXPECT_EQ(store.tags()[1].name, QStringLiteral("second"));
    store.remove(uuid);
    EXPECT_TRUE(store.tags().isEmpty());
    EXPECT_FALSE(store.tag(uuid).has_value());
}

TEST_F(TagStoreTest, UnreadableFileIsSetAsideAndTheFirstTagWritesAFreshOne)
{
    ASSERT_TRUE(writeAll(path(), R"({"not":"an array"})"));
    TagStore store(path());
    EXPECT_TRUE(store.tags().isEmpty());
    EXPECT_EQ(QDir(dir_.path()).entryList({"tags.json.corrupt-*"}).size(), 1);
    store.add("fresh", "ffffff");
    EXPECT_TRUE(readAll(path()).contains("fresh"));
}

}  // namespace
