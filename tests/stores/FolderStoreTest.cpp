#include "StoreTestSupport.h"
#include "stores/FolderStore.h"
#include "stores/RecordCodec.h"
#include "support/WithoutFileOverride.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace gloamer;
using namespace gloamer::test;

namespace {

class FolderStoreTest : public StoreFixture {
protected:
    FolderStoreTest() : StoreFixture(QStringLiteral("folders.json")) { }

    QString backupPath() const { return path() + QStringLiteral(".pre-v2.bak"); }
    std::unique_ptr<FolderStore> makeStore() { return open<FolderStore>(); }
    QList<QUuid> idsOf(const Folder& f) const
    {
        QList<QUuid> ids;
        for (const ClipItem& c : f.items)
            ids.append(c.id);
        return ids;
    }
};

TEST_F(FolderStoreTest, FilingMovesBetweenFoldersAndRefreshesInPlace)
{
    auto store = makeStore();
    const Folder a = store->add("A", "5e9eff");
    const Folder b = store->add("B", "ff0000");
    ClipItem clip = textClip("filed");
    ClipItem other = textClip("other");
    store->addItem(other, a.id);
    store->addItem(clip, a.id);
    store->addItem(clip, b.id);
    EXPECT_EQ(idsOf(store->folders()[0]), QList<QUuid>{other.id});
    EXPECT_EQ(idsOf(store->folders()[1]), QList<QUuid>{clip.id});

    store->addItem(other, b.id);
    clip.customLabel = QStringLiteral("renamed");
    store->addItem(clip, b.id);
    EXPECT_EQ(idsOf(store->folders()[1]), (QList<QUuid>{clip.id, other.id}));
    EXPECT_EQ(store->folders()[1].items.first().customLabel, QStringLiteral("renamed"));
    EXPECT_EQ(store->folder(clip.id)->id, b.id);

    // An unknown folder changes nothing, in memory or on disk.
    forgetFile();
    store->addItem(clip, QUuid::createUuid());
    EXPECT_EQ(store->folder(clip.id)->id, b.id);
    EXPECT_FALSE(written());

    // Secret content filed on purpose stays in the file.
    ClipItem secret = textClip("hunter2");
    secret.secret = verdict(99, SecretChoice::secret);
    store->addItem(secret, a.id);
    EXPECT_TRUE(bytes().contains("hunter2"));
    EXPECT_EQ(QFile(path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(FolderStoreTest, WhatSavesAndWhatDoesNot)
{
    auto store = makeStore();
    const Folder a = store->add("A", "5e9eff");
    const Folder b = store->add("B", "ff0000");
    struct Case {
        const char* name;
        std::function<void()> act;
        bool saves;
    };
    const Case cases[] = {
        {"remove item from unknown folder", [&] { store->removeItem(QUuid::createUuid(), QUuid::createUuid()); },
            false},
        {"remove absent item from known folder", [&] { store->removeItem(QUuid::createUuid(), a.id); }, true},
        {"rename to empty", [&] { store->rename(a.id, ""); }, false},
        {"rename unknown", [&] { store->rename(QUuid::createUuid(), "X"); }, false},
        {"rename to same", [&] { store->rename(a.id, "A"); }, false},
        {"rename", [&] { store->rename(a.id, " A2 "); }, true},
        {"order unchanged",
            [&] {
                store->setOrder({a.id, b.id});
            },
            false},
        {"empty order", [&] { store->setOrder({}); }, false},
        {"remove unknown folder", [&] { store->remove(QUuid::createUuid()); }, true},
        {"edit clip in no folder", [&] { store->updateItemEverywhere(QUuid::createUuid(), [](ClipItem&) {}); }, false},
    };
    for (const Case& tc : cases) {
        forgetFile();
        tc.act();
        EXPECT_EQ(written(), tc.saves) << tc.name;
    }
    EXPECT_EQ(store->folders()[0].name, QStringLiteral(" A2 "));
}

TEST_F(FolderStoreTest, OrderingPutsListedFoldersFirstAtTheirFirstPosition)
{
    auto store = makeStore();
    const Folder a = store->add("A", "1"), b = store->add("B", "2"), c = store->add("C", "3"), d = store->add("D", "4");
    store->setOrder({c.id, a.id, c.id});
    QList<QString> names;
    for (const Folder& f : store->folders())
        names.append(f.name);
    EXPECT_EQ(names, (QList<QString>{"C", "A", "B", "D"}));
}

TEST_F(FolderStoreTest, EditsReachTheFirstCopyInEveryFolder)
{
    // Two folders holding one clip can only come from a file; the store keeps them as found.
    ClipItem clip = textClip("shared");
    Folder a{QUuid::createUuid(), "A", "1", {clip, clip}, {}};
    Folder b{QUuid::createUuid(), "B", "2", {clip}, {}};
    ASSERT_TRUE(writeAll(path(), *RecordCodec::encodeFolders({a, b})));
    auto store = makeStore();
    EXPECT_TRUE(store->updateItemEverywhere(clip.id, [](ClipItem& c) { c.label = "Edited"; }));
    EXPECT_EQ(store->folders()[0].items[0].label, QStringLiteral("Edited"));
    EXPECT_EQ(store->folders()[0].items[1].label, QStringLiteral("Text"));
    EXPECT_EQ(store->folders()[1].items[0].label, QStringLiteral("Edited"));
}

TEST_F(FolderStoreTest, BackgroundVerdictsSkipEditedAndDecidedCopies)
{
    auto store = makeStore();
    const Folder a = store->add("A", "1");
    ClipItem fresh = textClip("fresh");
    ClipItem edited = textClip("edited");
    ClipItem decided = textClip("decided");
    decided.secret = verdict(5, SecretChoice::notSecret, 0);
    for (const ClipItem& c : {fresh, edited, decided})
        store->addItem(c, a.id);
    const SecretVerdict later = verdict(70, std::nullopt, 1, true);
    store->applySecretVerdicts({{fresh.id, later}, {edited.id, later}, {decided.id, later}},
        {{fresh.id, QStringLiteral("fresh")}, {edited.id, QStringLiteral("before")},
            {decided.id, QStringLiteral("decided")}});
    const auto& items = store->folders()[0].items;
    EXPECT_EQ(items[0].secret, later);
    EXPECT_FALSE(items[1].secret.has_value());
    EXPECT_EQ(items[2].secret, decided.secret);
}

TEST_F(FolderStoreTest, RescoringAfterAReloadIsDropped)
{
    auto store = makeStore();
    const Folder a = store->add("A", "1");
    store->addItem(textClip("plain words"), a.id);
    {
        RescoreJob job = store->refreshSecretVerdicts({});
        ASSERT_TRUE(job.isValid());
        RescoreJob::waitForWorkers();
        store->reload();
        m_scheduler.runDue();
        EXPECT_FALSE(store->folders()[0].items[0].secret.has_value());
    }
    RescoreJob job = store->refreshSecretVerdicts({});
    RescoreJob::waitForWorkers();
    m_scheduler.runDue();
    ASSERT_TRUE(store->folders()[0].items[0].secret.has_value());
    EXPECT_TRUE(store->folders()[0].items[0].secret->assessedLater);
}

TEST_F(FolderStoreTest, LegacyConversionResolvesWhatItCanAndKeepsTheRest)
{
    const ClipItem existing = textClip("already filed");
    const ClipItem ca = textClip("a"), cc = textClip("c");
    const QUuid missing = QUuid::createUuid();
    // The name holds a placeholder of the message itself, which must come out as typed.
    Folder work{QUuid::createUuid(), "Work 100%4", "1", {existing}, {ca.id, missing, cc.id}};
    Folder stale{QUuid::createUuid(), "Stale", "2", {}, {QUuid::createUuid()}};
    ASSERT_TRUE(writeAll(path(), *RecordCodec::encodeFolders({work, stale})));
    const QByteArray original = readAll(path());

    auto store = makeStore();
    LogCapture log;
    store->migrateLegacyItems([&](const QUuid& id) -> std::optional<ClipItem> {
        if (id == ca.id)
            return ca;
        if (id == cc.id)
            return cc;
        return std::nullopt;
    });
    EXPECT_EQ(readAll(backupPath()), original);
    EXPECT_EQ(idsOf(store->folders()[0]), (QList<QUuid>{existing.id, ca.id, cc.id}));
    EXPECT_TRUE(store->folders()[0].legacyItemIDs.isEmpty());
    EXPECT_EQ(store->folders()[1].legacyItemIDs.size(), 1);
    EXPECT_EQ(log.messages(),
        QStringList{"migrated 2/3 clips in folder 'Work 100%4'; 1 id(s) no longer resolve to a "
                    "history clip (original ids kept in folders.json.pre-v2.bak)"});

    // The unresolved folder keeps its ids through the save and a restart, for a later attempt.
    auto reloaded = makeStore();
    EXPECT_EQ(reloaded->folders()[1].legacyItemIDs, stale.legacyItemIDs);

    // Nothing resolves now: nothing is written, and the first backup stays.
    ASSERT_TRUE(writeAll(backupPath(), "first backup"));
    forgetFile();
    reloaded->migrateLegacyItems([](const QUuid&) { return std::nullopt; });
    EXPECT_FALSE(written());
    EXPECT_EQ(readAll(backupPath()), QByteArray("first backup"));
}

TEST_F(FolderStoreTest, LegacyConversionStopsWhenTheBackupCannotBeTaken)
{
    Folder work{QUuid::createUuid(), "Work", "1", {}, {QUuid::createUuid()}};
    ASSERT_TRUE(writeAll(path(), *RecordCodec::encodeFolders({work})));
    auto store = makeStore();
    QFile::remove(path()); // the file went away after loading
    LogCapture log;
    store->migrateLegacyItems([&](const QUuid&) { return textClip("x"); });
    EXPECT_EQ(
        log.messages(), QStringList{"skipping folder-format migration: could not read folders.json to back it up"});
    EXPECT_EQ(store->folders()[0].legacyItemIDs.size(), 1);
    EXPECT_FALSE(written());
}

TEST_F(FolderStoreTest, LegacyConversionStopsWhenTheBackupCannotBeWritten)
{
    Folder work{QUuid::createUuid(), "Work", "1", {}, {QUuid::createUuid()}};
    ASSERT_TRUE(writeAll(path(), *RecordCodec::encodeFolders({work})));
    const QByteArray original = readAll(path());
    auto store = makeStore();
    QFile folder(m_dir.path());
    const auto permissions = folder.permissions();
    ASSERT_TRUE(folder.setPermissions(QFile::ReadOwner | QFile::ExeOwner)); // no new files here
    LogCapture log;
    const bool enforced
        = runWithoutFileOverride([&] { store->migrateLegacyItems([&](const QUuid&) { return textClip("x"); }); });
    folder.setPermissions(permissions);
    if (!enforced)
        GTEST_SKIP() << "file permissions cannot be enforced here";
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().startsWith("skipping folder-format migration: backup write failed ("));
    EXPECT_TRUE(log.messages().first().endsWith(") - will retry next launch"));
    EXPECT_EQ(store->folders()[0].legacyItemIDs.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(backupPath()));
    EXPECT_EQ(bytes(), original);
}

} // namespace
