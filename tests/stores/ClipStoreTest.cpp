#include "StoreTestSupport.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/HistoryPreload.h"
#include "stores/HistoryTexts.h"
#include "stores/RecordCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QThreadPool>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace gloamer;
using namespace gloamer::test;

namespace {

class ClipStoreTest : public StoreFixture {
protected:
    ClipStoreTest() : StoreFixture(QStringLiteral("history.json")) { }

    std::unique_ptr<ClipStore> makeStore()
    {
        flush();
        return std::make_unique<ClipStore>(path(), m_scheduler, m_images, m_writer);
    }
    QList<ClipItem> onDisk()
    {
        const QByteArray file = bytes();
        if (file.isEmpty())
            return {};
        return RecordCodec::decodeClips(file).value_or(QList<ClipItem>{});
    }
    QDateTime now() const { return m_scheduler.now(); }

    ClipImageStore m_images{m_dir.path() + QStringLiteral("/images"), &m_writer};
};

TEST_F(ClipStoreTest, AddingTheNewestContentAgainChangesOnlyTheVerdict)
{
    auto store = makeStore();
    ClipItem first = textClip("hello", now());
    first.tagIDs = {QUuid::createUuid()};
    const QUuid id = store->add(first);
    forgetFile();

    ClipItem again = textClip("hello", now().addSecs(10));
    again.sourceAppName = QStringLiteral("Other");
    EXPECT_EQ(store->add(again), id);
    EXPECT_FALSE(written());
    EXPECT_EQ(store->items().first(), first);

    again.secret = verdict(20);
    EXPECT_EQ(store->add(again), id);
    EXPECT_TRUE(written());
    ClipItem expected = first;
    expected.secret = verdict(20);
    EXPECT_EQ(store->items().first(), expected);
    EXPECT_EQ(store->items().size(), 1);
}

TEST_F(ClipStoreTest, AddingOlderContentMovesItToTheFrontKeepingIdentity)
{
    auto store = makeStore();
    ClipItem old = textClip(QStringLiteral("caf\u00e9"), now().addSecs(-100));
    old.tagIDs = {QUuid::createUuid()};
    old.customLabel = QStringLiteral("title");
    old.recognizedText = QStringLiteral("ocr");
    old.secret = verdict(95, SecretChoice::notSecret);
    store->add(old);
    store->add(textClip("other", now().addSecs(-50)));

    ClipItem incoming = textClip(QStringLiteral("cafe\u0301"), now()); // canonically equal
    incoming.sourceAppName = QStringLiteral("Terminal");
    incoming.secret = verdict(20);
    EXPECT_EQ(store->add(incoming), old.id);
    ASSERT_EQ(store->items().size(), 2);
    const ClipItem& front = store->items().first();
    EXPECT_EQ(front.id, old.id);
    EXPECT_EQ(front.tagIDs, old.tagIDs);
    EXPECT_EQ(front.customLabel, old.customLabel);
    EXPECT_EQ(front.recognizedText, old.recognizedText);
    EXPECT_EQ(front.date, incoming.date);
    EXPECT_EQ(front.sourceAppName, QStringLiteral("Terminal"));
    EXPECT_EQ(front.secret->choice, SecretChoice::notSecret);
    EXPECT_EQ(front.secret->score, 20);
    EXPECT_EQ(onDisk().first().id, old.id);
}

TEST_F(ClipStoreTest, RepeatedImageKeepsTheOlderFileAndDeletesTheNewOne)
{
    auto store = makeStore();
    const auto older = m_images.save("png-bytes");
    const auto newer = m_images.save("png-bytes");
    ClipItem a = textClip(ClipImageStore::fingerprint("png-bytes"));
    a.renderType = RenderType::image;
    a.imageFileName = older;
    store->add(a);
    store->add(textClip("between"));
    ClipItem b = a;
    b.id = QUuid::createUuid();
    b.imageFileName = newer;
    store->add(b);
    EXPECT_EQ(store->items().first().imageFileName, older);
    flush();
    EXPECT_TRUE(QFile::exists(*m_images.path(*older)));
    EXPECT_FALSE(QFile::exists(*m_images.path(*newer)));
    m_images.remove(*older);
}

TEST_F(ClipStoreTest, TheTenThousandFirstClipDropsTheLastAndItsImage)
{
    QList<ClipItem> history;
    for (int i = 0; i < ClipStore::hardCap; ++i)
        history.append(textClip(QStringLiteral("clip %1").arg(i), now().addSecs(-i)));
    const auto kept = m_images.save("kept");
    const auto dropped = m_images.save("dropped");
    history[ClipStore::hardCap - 1].imageFileName = dropped;
    ASSERT_TRUE(writeAll(path(), *RecordCodec::encodeClips(history)));

    auto store = makeStore();
    store->setImageRetainedElsewhere([&](const QString& name) { return name == *kept; });
    ASSERT_EQ(store->items().size(), ClipStore::hardCap);
    QSignalSpy changes(store.get(), &ClipStore::itemsChanged);
    store->add(textClip("newest", now()));
    EXPECT_EQ(store->items().size(), ClipStore::hardCap);
    EXPECT_EQ(store->items().last().content, QStringLiteral("clip 9998"));
    flush();
    EXPECT_FALSE(QFile::exists(*m_images.path(*dropped)));
    EXPECT_EQ(changes.count(), 2); // insert, cap
    EXPECT_EQ(onDisk().size(), ClipStore::hardCap);

    // A clip whose image a folder still uses keeps its file.
    store->update(store->items().last().id, [&](ClipItem& c) { c.imageFileName = kept; });
    store->add(textClip("newer", now()));
    flush();
    EXPECT_TRUE(QFile::exists(*m_images.path(*kept)));
    m_images.remove(*kept);
}

// The picture file of a new copy could not be written: the copy is lost, as a failed write at capture
// loses it, instead of a clip that shows and pastes nothing.
TEST_F(ClipStoreTest, AClipWhosePictureCouldNotBeWrittenIsDropped)
{
    auto store = makeStore();
    store->add(textClip("earlier", now()));
    QSignalSpy failed(store.get(), &ClipStore::saveFailed);
    LogCapture log;
    std::optional<QString> name;
    {
        StoreWriterHold hold = m_writer.hold();
        name = m_images.save("png bytes");
        ASSERT_TRUE(name.has_value());
        ClipItem picture = textClip(ClipImageStore::fingerprint("png bytes"), now());
        picture.renderType = RenderType::image;
        picture.imageFileName = name;
        store->add(picture);
        // Where the folder was, a file: no picture can be written there, whoever runs the test.
        ASSERT_TRUE(QDir(m_images.dir()).removeRecursively());
        ASSERT_TRUE(writeAll(m_dir.path() + QStringLiteral("/images"), "not a folder"));
    }
    flush();
    ASSERT_TRUE(waitFor([&] { return failed.count() > 0; }, "the failed picture reported"));
    EXPECT_EQ(store->items().size(), 1);
    EXPECT_EQ(store->items().first().content, QStringLiteral("earlier"));
    EXPECT_EQ(onDisk().size(), 1);
    EXPECT_TRUE(log.messages().first().startsWith(QStringLiteral("failed to write ") + *name + ": "));
}

TEST_F(ClipStoreTest, RetentionPrunesByAgeWithAClockGuard)
{
    const QString warning = QStringLiteral(
        "skipping prune: the cutoff is over a year past the newest clip - the system clock looks wrong");
    struct Case {
        const char* name;
        int days;
        QList<qint64> agesInSeconds; // newest first
        int kept;
        bool warned;
    };
    const qint64 day = 86400;
    const Case cases[] = {
        {"retention off", 0, {0, 3000 * day}, 2, false},
        {"cutoff is inclusive", 30, {0, 30 * day, 30 * day + 1}, 2, false},
        {"clock looks wrong", 30, {400 * day, 401 * day}, 2, true},
        {"old but plausible", 30, {390 * day, 391 * day}, 0, false},
        // A copy made with the clock far ahead is dated by that clock and becomes the newest clip.
        {"a copy made with the clock far ahead", 30, {0, 400 * day, 401 * day}, 3, true},
        {"a copy after a plausible gap", 30, {0, 390 * day, 391 * day}, 1, false},
        {"the clock moved back", 30, {-400 * day, 10 * day, 40 * day}, 2, false},
        // The copy dated far ahead stays until its own date is old; those after it age by theirs.
        {"copies after one made with the clock far ahead", 30, {0, 40 * day, -360 * day, 100 * day}, 2, false},
    };
    for (const Case& tc : cases) {
        QList<ClipItem> clips;
        for (qint64 age : tc.agesInSeconds)
            clips.append(textClip(QStringLiteral("age %1").arg(age), now().addSecs(-age)));
        ASSERT_TRUE(writeAll(path(), *RecordCodec::encodeClips(clips)));
        auto store = makeStore();
        store->setRetentionDaysProvider([&] { return tc.days; });
        forgetFile();
        LogCapture log;
        store->pruneExpired(true);
        EXPECT_EQ(store->items().size(), tc.kept) << tc.name;
        EXPECT_EQ(log.messages().contains(warning), tc.warned) << tc.name;
        EXPECT_EQ(written(), tc.kept != clips.size()) << tc.name; // nothing removed, nothing written
    }
}

// A machine whose clock jumps far ahead dates the next copy by that clock; the history and its picture
// files stay through that copy and every one after it, and age out once the clock is right again.
TEST_F(ClipStoreTest, CopiesMadeWithTheClockFarAheadKeepTheHistory)
{
    const qint64 day = 86400;
    QList<ClipItem> history;
    for (int i = 0; i < 50; ++i)
        history.append(textClip(QStringLiteral("clip %1").arg(i), now().addSecs(-i * day)));
    const auto picture = m_images.save("picture");
    ASSERT_TRUE(picture.has_value());
    history[10].imageFileName = picture;
    ASSERT_TRUE(writeAll(path(), *RecordCodec::encodeClips(history)));
    const QDateTime rightClock = now();

    auto store = makeStore();
    store->setRetentionDaysProvider([] { return 30; });
    m_scheduler.setWallClock(rightClock.addSecs(400 * day));
    store->add(textClip("made 400 days ahead", now()));
    store->add(textClip("and another", now().addSecs(60)));
    store->pruneExpired(true);
    flush();
    EXPECT_EQ(store->items().size(), 52);
    EXPECT_EQ(onDisk().size(), 52);
    EXPECT_TRUE(QFile::exists(*m_images.path(*picture)));

    // Back to the right time: the age rule applies to what the history really holds.
    m_scheduler.setWallClock(rightClock);
    store->pruneExpired(true);
    flush();
    EXPECT_EQ(store->items().size(), 2 + 31); // the two future-dated copies and the last 30 days
    EXPECT_TRUE(QFile::exists(*m_images.path(*picture))); // ten days old
}

// A machine resumed from an old snapshot copies with its clock months behind; once the clock is put
// right, those copies are the newest of the history and stay, while what really is past the age limit
// still goes.
TEST_F(ClipStoreTest, CopiesMadeWhileTheClockWasBehindStayOnceItIsRight)
{
    const qint64 day = 86400;
    for (const int behind : {60, 200}) {
        SCOPED_TRACE(behind);
        const QDateTime rightClock = now();
        const QList<ClipItem> history{textClip(QStringLiteral("a day old"), rightClock.addSecs(-day)),
            textClip(QStringLiteral("forty days old"), rightClock.addSecs(-40 * day))};
        ASSERT_TRUE(writeAll(path(), *RecordCodec::encodeClips(history)));
        auto store = makeStore();
        store->setRetentionDaysProvider([] { return 30; });

        m_scheduler.setWallClock(rightClock.addSecs(-behind * day));
        for (int i = 0; i < 3; ++i)
            store->add(textClip(QStringLiteral("made %1 days behind, %2").arg(behind).arg(i), now().addSecs(i)));
        m_scheduler.setWallClock(rightClock.addSecs(60));
        store->add(textClip(QStringLiteral("made once the clock was right"), now()));
        flush();

        QStringList kept;
        for (const ClipItem& clip : onDisk())
            kept << clip.content.toString();
        const QStringList expected{QStringLiteral("made once the clock was right"),
            QStringLiteral("made %1 days behind, 2").arg(behind), QStringLiteral("made %1 days behind, 1").arg(behind),
            QStringLiteral("made %1 days behind, 0").arg(behind), QStringLiteral("a day old")};
        EXPECT_EQ(kept, expected);
        EXPECT_EQ(store->items().size(), expected.size());
        store.reset();
        m_scheduler.setWallClock(rightClock);
    }
}

// A machine resumed from an old snapshot: the whole history is as old as the snapshot, and the copies
// made before the clock is set right are dated by it. Setting the clock forward gives those copies their
// true dates, so they stay, while what the snapshot held ages out by its own.
TEST_F(ClipStoreTest, CopiesMadeBeforeTheClockIsSetRightKeepTheirTrueAge)
{
    const qint64 day = 86400;
    for (const int behind : {60, 200}) {
        for (const bool snapshotHistory : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 days behind, %2").arg(behind).arg(snapshotHistory).toStdString());
            const QDateTime rightClock = now();
            QList<ClipItem> history;
            if (snapshotHistory)
                history << textClip(QStringLiteral("from the snapshot"), rightClock.addSecs(-(behind + 1) * day));
            ASSERT_TRUE(writeAll(path(), *RecordCodec::encodeClips(history)));
            auto store = makeStore();
            store->setRetentionDaysProvider([] { return 30; });

            m_scheduler.setWallClock(rightClock.addSecs(-behind * day));
            for (int i = 0; i < 3; ++i)
                store->add(textClip(QStringLiteral("made behind, %1").arg(i), now().addSecs(i)));
            m_scheduler.setWallClock(rightClock.addSecs(60));
            store->add(textClip(QStringLiteral("made once the clock was right"), now()));
            flush();

            QStringList kept;
            for (const ClipItem& clip : onDisk()) {
                kept << clip.content.toString();
                EXPECT_LE(std::abs(clip.date.secsTo(rightClock)), 120) << clip.content.toString().toStdString();
            }
            EXPECT_EQ(kept,
                QStringList({"made once the clock was right", "made behind, 2", "made behind, 1", "made behind, 0"}));
            store.reset();
            m_scheduler.setWallClock(rightClock);
        }
    }

    // The clock set right in two steps, with a copy between them; and set right with no copy after it
    // before the program ends: the next start finds the copies dated right.
    struct Steps {
        const char* name;
        QList<int> daysBehind; // the clock for each copy after the first three, made 60 days behind
        bool restart;
    };
    for (const Steps& steps : {Steps{"back a day, then right", {61, 0}, false}, Steps{"forward twice", {35, 0}, false},
             Steps{"set right, then the program ends", {}, true}}) {
        SCOPED_TRACE(steps.name);
        const QDateTime rightClock = now();
        ASSERT_TRUE(writeAll(path(), *RecordCodec::encodeClips({})));
        auto store = makeStore();
        store->setRetentionDaysProvider([] { return 30; });
        m_scheduler.setWallClock(rightClock.addSecs(-60 * day));
        for (int i = 0; i < 3; ++i)
            store->add(textClip(QStringLiteral("made behind, %1").arg(i), now().addSecs(i)));
        for (const int behind : steps.daysBehind) {
            m_scheduler.setWallClock(rightClock.addSecs(-behind * day));
            store->add(textClip(QStringLiteral("made %1 days behind").arg(behind), now()));
        }
        if (steps.restart) {
            m_scheduler.setWallClock(rightClock);
            store->followClock(); // as the program does when it ends
            store.reset();
            store = makeStore();
            store->setRetentionDaysProvider([] { return 30; });
            store->pruneExpired(true);
        }
        flush();
        EXPECT_EQ(onDisk().size(), 3 + steps.daysBehind.size());
        for (const ClipItem& clip : onDisk()) // dated when they were made, in one step or several
            EXPECT_LE(std::abs(clip.date.secsTo(rightClock)), 120) << clip.content.toString().toStdString();
        store.reset();
        m_scheduler.setWallClock(rightClock);
    }

    // An edit made while the clock was wrong, undone once it is right: the clip keeps its true date.
    {
        const QDateTime rightClock = now();
        ASSERT_TRUE(writeAll(path(), *RecordCodec::encodeClips({})));
        auto store = makeStore();
        store->setRetentionDaysProvider([] { return 30; });
        m_scheduler.setWallClock(rightClock.addSecs(-60 * day));
        const QUuid edited = store->add(textClip(QStringLiteral("edited behind"), now()));
        store->update(edited, [](ClipItem& clip) { clip.customLabel = QStringLiteral("renamed"); });
        m_scheduler.setWallClock(rightClock);
        store->add(textClip(QStringLiteral("made once right"), now()));
        ASSERT_TRUE(store->undo());
        store->add(textClip(QStringLiteral("made after the undo"), now().addSecs(1)));
        ASSERT_TRUE(store->find(edited));
        EXPECT_LE(std::abs(store->find(edited)->date.secsTo(rightClock)), 120);
        flush();
        store.reset();
        m_scheduler.setWallClock(rightClock);
    }

    // A machine paused for a few days and its clock set on: the copies were dated right, and keep
    // their dates.
    const QDateTime rightClock = now();
    ASSERT_TRUE(writeAll(path(), *RecordCodec::encodeClips({})));
    auto store = makeStore();
    store->setRetentionDaysProvider([] { return 30; });
    store->add(textClip(QStringLiteral("before the pause"), now()));
    m_scheduler.setWallClock(rightClock.addSecs(3 * day));
    store->add(textClip(QStringLiteral("after the pause"), now()));
    flush();
    ASSERT_EQ(onDisk().size(), 2);
    EXPECT_EQ(onDisk().at(1).date, rightClock);
    m_scheduler.setWallClock(rightClock);
}

TEST_F(ClipStoreTest, WhichClipsReachTheFile)
{
    struct Case {
        const char* name;
        std::optional<SecretVerdict> verdict;
        bool written;
    };
    const Case cases[] = {
        {"no verdict", std::nullopt, true},
        {"user said secret", verdict(0, SecretChoice::secret), false},
        {"user said not secret", verdict(100, SecretChoice::notSecret), true},
        {"low score", verdict(59), true},
        {"masked later", verdict(75, std::nullopt, 1, true), true},
        {"masked at capture", verdict(75, std::nullopt, 1, false), false},
        {"certain later", verdict(90, std::nullopt, 1, true), false},
    };
    auto store = makeStore();
    for (const Case& tc : cases) {
        ClipItem c = textClip(QString::fromUtf8(tc.name));
        c.secret = tc.verdict;
        EXPECT_EQ(ClipStore::isWrittenToDisk(c), tc.written) << tc.name;
        store->add(c);
    }
    EXPECT_EQ(store->items().size(), std::size(cases));
    const QByteArray file = bytes();
    for (const Case& tc : cases)
        EXPECT_EQ(file.contains(QByteArray("\"") + tc.name + "\""), tc.written) << tc.name;
    EXPECT_EQ(QFile(path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// Saves copy the records of unchanged clips from the file written before; whatever happened in
// between, the file is byte for byte what encoding the whole history writes.
TEST_F(ClipStoreTest, EverySaveIsTheWholeHistoryEncodedAfresh)
{
    auto store = makeStore();
    for (int i = 299; i >= 0; --i) {
        ClipItem c = textClip(
            QStringLiteral("clip %1 caf\u00e9 \U0001F600 \"quoted\"\n").arg(i).repeated(1 + i % 7), now().addSecs(-i));
        if (i % 5 == 0)
            c.tagIDs = {QUuid::createUuid()};
        if (i % 11 == 0)
            c.secret = verdict(95); // held in memory only
        store->add(c);
    }
    const auto at = [&](qsizetype i) { return store->items().at(i).id; };
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"a new copy", [&] { store->add(textClip("fresh", now())); }},
        {"an older copy again, moved to the front",
            [&] {
                const ClipItem again = store->items().at(120);
                store->add(again);
            }},
        {"a clip deleted from the middle", [&] { store->remove(at(150)); }},
        {"the deletion undone", [&] { store->undo(); }},
        {"a title given", [&] { store->update(at(40), [](ClipItem& c) { c.customLabel = QStringLiteral("t"); }); }},
        {"a content edited",
            [&] {
                store->update(at(41), [](ClipItem& c) { c.content = c.content.toString() + QStringLiteral("!"); });
            }},
        {"the edit undone", [&] { store->undo(); }},
        {"a verdict that keeps a clip off the disk", [&] { store->setSecretVerdict(at(60), verdict(99)); }},
        {"a verdict that brings it back", [&] { store->setSecretVerdict(at(60), verdict(10)); }},
        {"the user's choice", [&] { store->setSecretVerdict(at(0), verdict(95, SecretChoice::notSecret)); }},
        {"recognised text attached", [&] { store->attachRecognizedText(at(299), QStringLiteral("ocr")); }},
        {"the newest copied again with a score",
            [&] {
                ClipItem again = store->items().at(0);
                again.secret = verdict(30);
                store->add(again);
            }},
        {"verdicts of a background scoring",
            [&] {
                QHash<QUuid, SecretVerdict> verdicts;
                QHash<QUuid, ClipText> scored;
                for (qsizetype i = 200; i < 220; ++i) {
                    verdicts.insert(at(i), verdict(i % 2 ? 20 : 97, std::nullopt, 1, true));
                    scored.insert(at(i), store->items().at(i).content);
                }
                store->applySecretVerdicts(verdicts, scored);
            }},
        {"the file rewritten in place, then a copy",
            [&] {
                QByteArray file = bytes();
                file.replace("clip 7 ", "clip 8 "); // same length, other bytes
                ASSERT_TRUE(writeAll(path(), file));
                store->add(textClip("after the rewrite", now()));
            }},
        {"a history put in place by another program, reloaded, then a copy",
            [&] {
                QList<ClipItem> other = store->items().mid(10, 50);
                other[3].label = QStringLiteral("changed elsewhere");
                const QString aside = m_dir.filePath(QStringLiteral("import"));
                ASSERT_TRUE(writeAll(aside, RecordCodec::encodeClips(other, &ClipStore::isWrittenToDisk).value()));
                flush();
                ASSERT_TRUE(QFile::remove(path()) && QFile::rename(aside, path()));
                store->reload();
                store->add(textClip("after the reload", now()));
            }},
        {"everything cleared, then a copy",
            [&] {
                store->clear();
                store->add(textClip("alone", now()));
            }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(bytes(), RecordCodec::encodeClips(store->items(), &ClipStore::isWrittenToDisk).value());
    }
}

TEST_F(ClipStoreTest, UndoKeepsTheNewestTwentyActions)
{
    auto store = makeStore();
    const QUuid id = store->add(textClip("v0"));
    for (int i = 1; i <= 21; ++i)
        store->update(id, [i](ClipItem& c) { c.customLabel = QStringLiteral("t%1").arg(i); });
    EXPECT_EQ(store->undoDepth(), ClipStore::maxUndo);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(store->undo(), id);
    EXPECT_EQ(store->items().first().customLabel, QStringLiteral("t1"));
    forgetFile();
    EXPECT_EQ(store->undo(), std::nullopt);
    EXPECT_FALSE(written());
}

TEST_F(ClipStoreTest, UndoRestoresDeletionsAndSnapshotsSensibly)
{
    auto store = makeStore();
    QList<QUuid> ids;
    for (int i = 9; i >= 0; --i)
        ids.prepend(store->add(textClip(QStringLiteral("c%1").arg(i), now().addSecs(-i))));
    store->remove(ids[7]);
    store->update(ids[0], [](ClipItem& c) { c.tagIDs = {QUuid::createUuid()}; });
    store->attachRecognizedText(ids[0], QStringLiteral("late text"));
    EXPECT_EQ(store->undo(), ids[0]);
    EXPECT_TRUE(store->items().first().tagIDs.isEmpty());
    EXPECT_EQ(store->items().first().recognizedText, QStringLiteral("late text"));

    store->setRetentionDaysProvider([] { return 1; });
    m_scheduler.advance(std::chrono::hours(24) - std::chrono::seconds(2));
    store->pruneExpired(true);
    ASSERT_EQ(store->items().size(), 3);
    EXPECT_EQ(store->undo(), std::nullopt); // a deletion comes back without an id
    EXPECT_EQ(store->items().at(3).id, ids[7]);

    // A content edit brings back the old verdict with the old content.
    const QUuid edited = store->items().first().id;
    store->setSecretVerdict(edited, verdict(10));
    store->update(edited, [](ClipItem& c) {
        c.content = QStringLiteral("new");
        c.secret = verdict(80);
    });
    store->undo();
    EXPECT_EQ(store->find(edited)->secret, verdict(10));
}

TEST_F(ClipStoreTest, OperationsOnUnknownIdsWriteNothing)
{
    auto store = makeStore();
    store->add(textClip("x"));
    forgetFile();
    const QUuid unknown = QUuid::createUuid();
    store->remove(unknown);
    store->update(unknown, [](ClipItem& c) { c.label = "y"; });
    store->setSecretVerdict(unknown, verdict(1));
    store->attachRecognizedText(unknown, "t");
    EXPECT_FALSE(written());
    EXPECT_EQ(store->undoDepth(), 0);
}

TEST_F(ClipStoreTest, BackgroundVerdictsApplyOnlyToUnchangedUndecidedClips)
{
    auto store = makeStore();
    const QUuid fresh = store->add(textClip("no verdict"));
    ClipItem decided = textClip("decided");
    decided.secret = verdict(10, SecretChoice::secret, 0);
    const QUuid decidedID = store->add(decided);
    ClipItem current = textClip("current model");
    current.secret = verdict(10, std::nullopt, 1);
    const QUuid currentID = store->add(current);
    ClipItem old = textClip("old model");
    old.secret = verdict(10, std::nullopt, 0);
    const QUuid oldID = store->add(old);
    const QUuid editedID = store->add(textClip("edited later"));
    // Content equal under canonical equivalence counts as unchanged (a precomposed e-acute here,
    // scored in its decomposed form).
    const QUuid composedID = store->add(textClip(QStringLiteral("caf\u00e9")));

    const SecretVerdict later = verdict(70, std::nullopt, 1, true);
    QHash<QUuid, SecretVerdict> verdicts{
        {fresh, later}, {decidedID, later}, {currentID, later}, {oldID, later}, {editedID, later}, {composedID, later}};
    QHash<QUuid, ClipText> scored{{fresh, QStringLiteral("no verdict")}, {decidedID, QStringLiteral("decided")},
        {currentID, QStringLiteral("current model")}, {oldID, QStringLiteral("old model")},
        {editedID, QStringLiteral("before the edit")}, {composedID, QStringLiteral("cafe\u0301")}};
    store->applySecretVerdicts(verdicts, scored);
    EXPECT_EQ(store->find(fresh)->secret, later);
    EXPECT_EQ(store->find(composedID)->secret, later);
    EXPECT_EQ(store->find(oldID)->secret, later);
    EXPECT_EQ(store->find(decidedID)->secret, decided.secret);
    EXPECT_EQ(store->find(currentID)->secret, current.secret);
    EXPECT_FALSE(store->find(editedID)->secret.has_value());
}

TEST_F(ClipStoreTest, RescoringRunsOffTheMainThreadAndIsDroppedAfterAReload)
{
    {
        auto store = makeStore();
        const QUuid id = store->add(textClip("plain words"));
        RescoreJob job = store->refreshSecretVerdicts({});
        ASSERT_TRUE(job.isValid());
        RescoreJob::waitForWorkers();
        EXPECT_FALSE(store->find(id)->secret.has_value()); // not before the main thread takes it
        m_scheduler.runDue();
        ASSERT_TRUE(store->find(id)->secret.has_value());
        EXPECT_TRUE(store->find(id)->secret->assessedLater);
        EXPECT_EQ(store->find(id)->secret->modelVersion, 1);
        EXPECT_FALSE(store->refreshSecretVerdicts({}).isValid()); // nothing left to score
    }
    {
        forgetFile();
        auto store = makeStore();
        store->add(textClip("plain words"));
        RescoreJob job = store->refreshSecretVerdicts({});
        RescoreJob::waitForWorkers();
        store->reload();
        m_scheduler.runDue();
        for (const ClipItem& c : store->items())
            EXPECT_FALSE(c.secret.has_value());
    }
    {
        forgetFile();
        auto store = makeStore();
        const QUuid id = store->add(textClip("plain words"));
        RescoreJob job = store->refreshSecretVerdicts({});
        job.cancel();
        RescoreJob::waitForWorkers();
        m_scheduler.runDue();
        EXPECT_FALSE(store->find(id)->secret.has_value());
    }
}

// A scheduler that counts what is handed to it from other threads; the count outlives it.
class CountingScheduler final : public Scheduler {
public:
    CountingScheduler(Scheduler& inner, std::shared_ptr<std::atomic<int>> posts)
        : m_inner(inner), m_posts(std::move(posts))
    {
    }
    ScheduledTask runAfter(Duration delay, Action action) override
    {
        return m_inner.runAfter(delay, std::move(action));
    }
    ScheduledTask repeatEvery(Duration interval, Action action) override
    {
        return m_inner.repeatEvery(interval, std::move(action));
    }
    void post(QObject* context, Action action) override
    {
        ++*m_posts;
        m_inner.post(context, std::move(action));
    }
    QDateTime now() const override { return m_inner.now(); }
    Duration uptime() const override { return m_inner.uptime(); }

private:
    Scheduler& m_inner;
    std::shared_ptr<std::atomic<int>> m_posts;
};

// The worker of a re-scoring may still be at work when its handle, its store or the scheduler is
// destroyed; from then on it must never reach the scheduler.
TEST_F(ClipStoreTest, ARescoringWhoseOwnerWentNeverReachesTheScheduler)
{
    enum class Gone { handle, store, storeAndScheduler };
    const Gone cases[] = {Gone::handle, Gone::store, Gone::storeAndScheduler};
    for (const Gone gone : cases) {
        SCOPED_TRACE(int(gone));
        forgetFile();
        auto posts = std::make_shared<std::atomic<int>>(0);
        auto scheduler = std::make_unique<CountingScheduler>(m_scheduler, posts);
        auto store = std::make_unique<ClipStore>(path(), *scheduler, m_images, m_writer);
        store->add(textClip("plain words"));
        // The one worker thread is held, so the job is still to run when its owners go.
        QSemaphore gate;
        RescoreJob::workerPool().start([&gate] { gate.acquire(); });
        RescoreJob job = store->refreshSecretVerdicts({});
        ASSERT_TRUE(job.isValid());
        if (gone == Gone::handle)
            job = RescoreJob();
        else
            store.reset();
        if (gone == Gone::storeAndScheduler)
            scheduler.reset();
        gate.release();
        RescoreJob::waitForWorkers();
        m_scheduler.runDue();
        EXPECT_EQ(posts->load(), 0);
    }
}

TEST_F(ClipStoreTest, UndecodableFileIsSetAsideAndTheStoreStartsEmpty)
{
    ASSERT_TRUE(writeAll(path(), R"([{"id":"x"}])"));
    auto store = makeStore();
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_FALSE(QDir(m_dir.path()).entryList({"history.json.corrupt-*"}).isEmpty());
}

// A history edited by hand may name one id more than once: every clip read stays, the first under its
// id and each later one under an id of its own, so that each is its own card and can be found.
TEST_F(ClipStoreTest, ClipsWhoseIdsRepeatInTheFileEachGetAnIdOfTheirOwn)
{
    QList<ClipItem> clips;
    for (const char* text : {"first", "second", "third", "fourth"})
        clips.append(textClip(QString::fromLatin1(text), now()));
    clips[1].id = clips[0].id;
    clips[3].id = clips[0].id;
    ASSERT_TRUE(writeAll(path(), *RecordCodec::encodeClips(clips)));
    auto store = makeStore();
    ASSERT_EQ(store->items().size(), 4);
    EXPECT_EQ(store->items().at(0).id, clips[0].id);
    EXPECT_EQ(store->items().at(2).id, clips[2].id);
    QSet<QUuid> ids;
    for (const ClipItem& clip : store->items()) {
        ids.insert(clip.id);
        ASSERT_NE(store->find(clip.id), nullptr);
        EXPECT_EQ(store->find(clip.id)->content, clip.content);
    }
    EXPECT_EQ(ids.size(), 4);
}

// The history read ahead at launch: taken when the file is whole and still the one read; a file
// replaced meanwhile, or one that does not decode, goes through the store's own load as it stands.
TEST_F(ClipStoreTest, AHistoryReadAheadIsTakenOnlyAsTheFileStandsAtLoad)
{
    const QList<ClipItem> first{textClip("read ahead", now())};
    const QList<ClipItem> replaced{textClip("replaced meanwhile", now()), textClip("second", now())};
    struct Case {
        const char* name;
        QByteArray before;
        std::optional<QByteArray> after; // written after the read ahead began
        QStringList expected;
        bool setAside;
    };
    const Case cases[] = {
        {"unchanged", *RecordCodec::encodeClips(first), std::nullopt, {"read ahead"}, false},
        {"replaced", *RecordCodec::encodeClips(first), *RecordCodec::encodeClips(replaced),
            {"replaced meanwhile", "second"}, false},
        {"undecodable", R"([{"id":"x"}])", std::nullopt, {}, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        flush();
        QFile::remove(path());
        ASSERT_TRUE(writeAll(path(), tc.before));
        HistoryPreload preload(path());
        if (tc.after) {
            // A new file in place of the old, as an import or a folder move leaves it.
            ASSERT_TRUE(writeAll(path() + ".new", *tc.after));
            ASSERT_TRUE(QFile::remove(path()));
            ASSERT_TRUE(QFile::rename(path() + ".new", path()));
        }
        ClipStore store(path(), m_scheduler, m_images, m_writer, &preload);
        store.ensureLoaded();
        QStringList contents;
        for (const ClipItem& c : store.items())
            contents.append(c.content);
        EXPECT_EQ(contents, tc.expected);
        EXPECT_EQ(!QDir(m_dir.path()).entryList({"history.json.corrupt-*"}).isEmpty(), tc.setAside);
    }
}

// A history of more than one decoding slice, on disk, newest first.
QList<ClipItem> writeLongHistory(const QString& path, const QDateTime& date, int count = 600)
{
    QList<ClipItem> clips;
    for (int i = 0; i < count; ++i)
        clips.append(textClip(QStringLiteral("clip %1").arg(i), date));
    writeAll(path, *RecordCodec::encodeClips(clips));
    return clips;
}

// While the history read ahead still decodes, the launch goes on over an empty store; the clips come
// in on a later turn of the event loop, with the usual change signals and then `loaded`.
TEST_F(ClipStoreTest, AHistoryStillDecodingComesInOnALaterTurn)
{
    const QList<ClipItem> clips = writeLongHistory(path(), now());
    HeldDecodeWorkers workers;
    HistoryPreload preload(path());
    ClipStore store(path(), m_scheduler, m_images, m_writer, &preload);
    EXPECT_FALSE(store.isLoaded());
    EXPECT_TRUE(store.items().isEmpty());

    QStringList order;
    QObject::connect(&store, &ClipStore::itemsChanged, [&] { order << "itemsChanged"; });
    QObject::connect(&store, &ClipStore::loaded, [&] { order << "loaded"; });
    workers.release();
    ASSERT_TRUE(waitFor([&] { return store.isLoaded(); }, "the history comes in"));
    EXPECT_EQ(order, (QStringList{"itemsChanged", "loaded"}));
    ASSERT_EQ(store.items().size(), clips.size());
    EXPECT_EQ(store.items().first().id, clips.first().id);
    EXPECT_EQ(store.items().last().id, clips.last().id);
}

// A change that arrives before the history is in waits for the decode and applies to the whole
// history: nothing of the file is lost, and the change is kept, in memory and on disk.
TEST_F(ClipStoreTest, AChangeBeforeTheHistoryIsInWaitsForItAndLosesNothing)
{
    struct Case {
        const char* name;
        std::function<void(ClipStore&, const QList<ClipItem>&)> change;
        std::function<void(const QList<ClipItem>&, const QList<ClipItem>&)> check; // file, items
    };
    const Case cases[] = {
        {"copy", [](ClipStore& s, const QList<ClipItem>&) { s.add(textClip("copied at launch")); },
            [](const QList<ClipItem>& file, const QList<ClipItem>& items) {
                ASSERT_EQ(items.size(), file.size() + 1);
                EXPECT_EQ(items.first().content, QStringLiteral("copied at launch"));
                EXPECT_EQ(items.at(1).id, file.first().id);
            }},
        {"copy of a clip in the file",
            [](ClipStore& s, const QList<ClipItem>& file) { s.add(textClip(file.at(300).content)); },
            [](const QList<ClipItem>& file, const QList<ClipItem>& items) {
                ASSERT_EQ(items.size(), file.size());
                EXPECT_EQ(items.first().id, file.at(300).id); // merged, not added twice
            }},
        {"delete", [](ClipStore& s, const QList<ClipItem>& file) { s.remove(file.at(5).id); },
            [](const QList<ClipItem>& file, const QList<ClipItem>& items) {
                ASSERT_EQ(items.size(), file.size() - 1);
                EXPECT_EQ(items.at(5).id, file.at(6).id);
            }},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        flush();
        const QList<ClipItem> file = writeLongHistory(path(), now());
        HeldDecodeWorkers workers;
        HistoryPreload preload(path());
        ClipStore store(path(), m_scheduler, m_images, m_writer, &preload);
        ASSERT_FALSE(store.isLoaded());
        // The decode finishes on its own threads; its result waits for a turn of the event loop that
        // the change does not wait for.
        workers.release();
        tc.change(store, file);
        EXPECT_TRUE(store.isLoaded());
        tc.check(file, store.items());
        tc.check(file, onDisk());
    }
}

// A read ahead held until the launch is through: the store waits for it like one under way, takes it
// once it is started and done, or starts it itself when a change needs the clips first.
TEST_F(ClipStoreTest, AHistoryReadAheadHeldForLaterIsWaitedForOrStartedByAChange)
{
    const QList<ClipItem> file = writeLongHistory(path(), now());
    {
        HistoryPreload preload(path(), HistoryPreload::Start::onRequest);
        ClipStore store(path(), m_scheduler, m_images, m_writer, &preload);
        QCoreApplication::processEvents();
        EXPECT_FALSE(store.isLoaded());
        preload.start();
        ASSERT_TRUE(waitFor([&] { return store.isLoaded(); }, "the history comes in once started"));
        ASSERT_EQ(store.items().size(), file.size());
        EXPECT_EQ(store.items().first().id, file.first().id);
    }
    {
        HistoryPreload preload(path(), HistoryPreload::Start::onRequest);
        ClipStore store(path(), m_scheduler, m_images, m_writer, &preload);
        ASSERT_FALSE(store.isLoaded());
        store.add(textClip("copied before the start"));
        EXPECT_TRUE(store.isLoaded());
        ASSERT_EQ(store.items().size(), file.size() + 1);
        EXPECT_EQ(store.items().at(1).id, file.first().id);
    }
}

// A store that goes before the decode it waited for is done is not called back.
TEST_F(ClipStoreTest, AStoreGoneBeforeItsHistoryCameInIsNotCalledBack)
{
    writeLongHistory(path(), now());
    HeldDecodeWorkers workers;
    HistoryPreload preload(path());
    auto store = std::make_unique<ClipStore>(path(), m_scheduler, m_images, m_writer, &preload);
    ASSERT_FALSE(store->isLoaded());
    store.reset();
    workers.release();
    EXPECT_EQ(preload.take()->value().size(), 600); // the decode ran to its end
    QCoreApplication::processEvents();
}

TEST_F(ClipStoreTest, AFailedSaveIsSignalledOncePerSave)
{
    LogCapture log;
    auto store = makeStore();
    // Saves make no missing folder: with the history's folder gone, every save fails.
    ASSERT_TRUE(QDir(m_dir.path()).removeRecursively());
    QSignalSpy failed(store.get(), &ClipStore::saveFailed);
    store->add(textClip("one"));
    flush();
    EXPECT_EQ(failed.count(), 1);
    store->add(textClip("two"));
    flush();
    EXPECT_EQ(failed.count(), 2);
}

} // namespace

namespace {

class LargeTextTest : public ClipStoreTest {
protected:
    QString textsDir() const { return m_dir.filePath(QStringLiteral("texts")); }
    QStringList textFiles() const { return QDir(textsDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    qint64 historySize() const { return QFileInfo(path()).size(); }
};

// A large copy is written once, to a file of its own that the history names: the saves after it carry
// what changed, and the history read back holds the text as it was copied, its display value trimmed.
// The file goes once no history names it, and comes back with an undo.
TEST_F(LargeTextTest, ALargeTextIsWrittenOnceAndLaterSavesCarryOnlyWhatChanged)
{
    struct Case {
        const char* name;
        QString line;
    };
    const Case cases[] = {{"Latin-1", QStringLiteral("a line of a long log, caf\u00e9\n")},
        {"beyond Latin-1", QStringLiteral("\u65e5\u672c\u8a9e\u306e\u884c \U0001F600\n")}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const QString text = QStringLiteral("\n  ") + tc.line.repeated(120000);
        auto store = makeStore();
        const ClipItem large = textClip(text, now());
        const QUuid id = store->add(large);
        store->add(textClip(QStringLiteral("a small copy after it"), now()));
        flush();
        EXPECT_LT(historySize(), 16 * 1024) << "the text is in the history file";
        ASSERT_EQ(textFiles().size(), 1);
        const QString file = textsDir() + u'/' + textFiles().first();
        EXPECT_EQ(readAll(file), text.toUtf8());
        const QFileInfo before(file);
        const auto inode = [](const QString& path) {
            struct stat info { };
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
        };
        const auto writtenAt = before.lastModified();
        const auto firstInode = inode(file);

        for (int i = 0; i < 3; ++i)
            store->add(textClip(QStringLiteral("later copy %1").arg(i), now()));
        flush();
        EXPECT_LT(historySize(), 16 * 1024);
        EXPECT_EQ(textFiles(), QStringList{QFileInfo(file).fileName()});
        EXPECT_EQ(inode(file), firstInode);
        EXPECT_EQ(QFileInfo(file).lastModified(), writtenAt);

        // A verdict from the secret upkeep changes the record, not the text; nor does the same text
        // copied again.
        store->setSecretVerdict(id, verdict(10));
        flush();
        EXPECT_EQ(textFiles(), QStringList{QFileInfo(file).fileName()});
        EXPECT_EQ(inode(file), firstInode);
        ClipItem again = textClip(QString(text), now());
        again.secret = verdict(10);
        EXPECT_EQ(store->add(again), id);
        flush();
        EXPECT_EQ(textFiles(), QStringList{QFileInfo(file).fileName()});
        EXPECT_EQ(inode(file), firstInode);
        EXPECT_LT(historySize(), 16 * 1024);

        auto reread = makeStore();
        ASSERT_NE(reread->find(id), nullptr);
        EXPECT_EQ(*reread->find(id), *store->find(id));
        EXPECT_EQ(reread->find(id)->displayValue, text.trimmed());
        EXPECT_EQ(reread->items().size(), 5);
        reread.reset();

        store->remove(id);
        flush();
        EXPECT_TRUE(textFiles().isEmpty());
        store->undo();
        flush();
        ASSERT_EQ(textFiles().size(), 1);
        EXPECT_EQ(readAll(textsDir() + u'/' + textFiles().first()), text.toUtf8());
        EXPECT_EQ(makeStore()->find(id)->content, large.content);
        store->clear();
        flush();
        EXPECT_TRUE(textFiles().isEmpty());
    }
}

// A history written before large texts had files of their own holds them in its records: it loads as
// it is, and its next save moves the text out. Clips kept in memory only never reach a text file.
TEST_F(LargeTextTest, AnEarlierHistoryWithALargeTextLoadsAndSecretTextsStayInMemory)
{
    const QString text = QStringLiteral("an earlier long text ").repeated(10000);
    const ClipItem earlier = textClip(text, now());
    ASSERT_TRUE(writeAll(path(), *RecordCodec::encodeClips({earlier})));
    auto store = makeStore();
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_EQ(store->items().first(), earlier);

    ClipItem secret = textClip(QStringLiteral("a long secret ").repeated(10000), now());
    secret.secret = verdict(100);
    store->add(secret);
    flush();
    EXPECT_LT(historySize(), 16 * 1024);
    ASSERT_EQ(textFiles().size(), 1);
    EXPECT_EQ(readAll(textsDir() + u'/' + textFiles().first()), text.toUtf8());
    EXPECT_EQ(makeStore()->items(), QList<ClipItem>{earlier});
}

// A record naming a text file that is gone leaves out that clip only; one naming a file outside the
// text folder, or a file that cannot be read, makes the history unreadable: it is set aside whole.
TEST_F(LargeTextTest, AHistoryNamingAMissingOrForeignTextFile)
{
    const auto record = [](const QString& content, const QString& file) {
        QJsonObject o = QJsonDocument::fromJson(*RecordCodec::encodeClip(textClip(content))).object();
        if (!file.isEmpty()) {
            o.insert(QStringLiteral("content"), QString());
            o.insert(QStringLiteral("displayValue"), QString());
            o.insert(QStringLiteral("contentFileName"), file);
        }
        return o;
    };
    QDir().mkpath(textsDir());
    ASSERT_TRUE(writeAll(textsDir() + QStringLiteral("/present.txt"), "  kept apart\n"));
    ASSERT_TRUE(QDir().mkpath(textsDir() + QStringLiteral("/folder.txt")));
    struct Case {
        const char* name;
        QString file;
        QStringList contents; // empty: set aside
    };
    const Case cases[] = {
        {"present", QStringLiteral("present.txt"), {"  kept apart\n", "small"}},
        {"missing", QStringLiteral("missing.txt"), {"small"}},
        {"outside the folder", QStringLiteral("../history.json"), {}},
        {"not a text file name", QStringLiteral("notes"), {}},
        {"unreadable", QStringLiteral("folder.txt"), {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        for (const QString& aside : QDir(m_dir.path()).entryList({QStringLiteral("history.json.*")}))
            QFile::remove(m_dir.filePath(aside));
        const QJsonArray records{record(QStringLiteral("placeholder"), tc.file), record(QStringLiteral("small"), {})};
        ASSERT_TRUE(writeAll(path(), QJsonDocument(records).toJson()));
        auto store = makeStore();
        QStringList contents;
        for (const ClipItem& clip : store->items())
            contents << clip.content.toString();
        EXPECT_EQ(contents, tc.contents);
        EXPECT_EQ(store->lostAtLoad(), tc.contents.isEmpty());
        if (tc.file == QStringLiteral("present.txt")) {
            EXPECT_EQ(store->items().first().displayValue, QStringLiteral("kept apart"));
        }
    }
}

// Two large clips of one id (a history edited by hand) each keep their own text and file through a
// load, a save and another load, and the launch sweep takes neither file.
TEST_F(LargeTextTest, TwoLargeClipsSharingAnIdEachKeepTheirOwnText)
{
    const QUuid id = QUuid::createUuid();
    const QStringList texts{QStringLiteral("first long text ").repeated(5000).trimmed(),
        QStringLiteral("second long text ").repeated(5000).trimmed()};
    const QStringList files{QStringLiteral("first.txt"), QStringLiteral("second.txt")};
    QDir().mkpath(textsDir());
    QJsonArray records;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(writeAll(textsDir() + u'/' + files[i], texts[i].toUtf8()));
        ClipItem clip = textClip(QStringLiteral("placeholder"), now());
        clip.id = id;
        QJsonObject o = QJsonDocument::fromJson(*RecordCodec::encodeClip(clip)).object();
        o.insert(QStringLiteral("content"), QString());
        o.insert(QStringLiteral("displayValue"), QString());
        o.insert(QStringLiteral("contentFileName"), files[i]);
        records.append(o);
    }
    ASSERT_TRUE(writeAll(path(), QJsonDocument(records).toJson()));
    const auto contents = [](const ClipStore& store) {
        QStringList out;
        for (const ClipItem& clip : store.items())
            out << clip.content.toString();
        return out;
    };

    auto store = makeStore();
    EXPECT_EQ(contents(*store), texts);
    for (const QString& file : files)
        EXPECT_TRUE(store->texts().isKnown(file)) << file.toStdString() << " would be swept";
    store->add(textClip(QStringLiteral("a small copy"), now()));
    flush();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(readAll(textsDir() + u'/' + files[i]), texts[i].toUtf8());
    EXPECT_EQ(textFiles(), files);

    auto reread = makeStore();
    EXPECT_EQ(contents(*reread), (QStringList{QStringLiteral("a small copy")} + texts));
    for (const QString& file : textFiles())
        EXPECT_TRUE(reread->texts().isKnown(file)) << file.toStdString() << " would be swept";
}

} // namespace
