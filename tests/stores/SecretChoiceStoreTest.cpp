#include "StoreTestSupport.h"
#include "stores/SecretChoiceStore.h"
#include "stores/SecretRescoring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace gloamer;
using namespace gloamer::test;

namespace {

class SecretChoiceStoreTest : public StoreFixture {
protected:
    SecretChoiceStoreTest() : StoreFixture(QStringLiteral("secret-choices.json")) { }
};

TEST_F(SecretChoiceStoreTest, FingerprintsAreSaltedTrimmedSha256)
{
    const QByteArray salt(32, 'k');
    const QString f = SecretChoiceStore::fingerprint(u"  value\n", salt);
    EXPECT_EQ(f.size(), 64);
    EXPECT_EQ(f, SecretChoiceStore::fingerprint(u"value", salt));
    EXPECT_EQ(f, f.toLower());
    EXPECT_NE(f, SecretChoiceStore::fingerprint(u"value", QByteArray(32, 'j')));
    EXPECT_NE(SecretChoiceStore::makeSalt(), SecretChoiceStore::makeSalt());
}

TEST_F(SecretChoiceStoreTest, MarkingWritesOnceAndTheSaltSurvivesRestarts)
{
    auto store = open<SecretChoiceStore>();
    EXPECT_FALSE(written()); // a fresh salt reaches the disk with the first mark
    store->unmarkNotSecret(u"never marked");
    EXPECT_FALSE(written());
    store->markNotSecret(u" value ");
    const QByteArray once = bytes();
    forgetFile();
    store->markNotSecret(u"value");
    EXPECT_FALSE(written());
    EXPECT_EQ(store->notSecretList().size(), 1);
    ASSERT_TRUE(writeAll(path(), once));
    EXPECT_EQ(QFile(path()).size(), once.size());

    auto again = open<SecretChoiceStore>();
    EXPECT_EQ(again->salt(), store->salt());
    EXPECT_TRUE(again->isMarkedNotSecret(u"value"));
    again->unmarkNotSecret(u"value\n");
    EXPECT_FALSE(again->isMarkedNotSecret(u"value"));
    const QByteArray after = bytes();
    EXPECT_FALSE(after.contains(SecretChoiceStore::fingerprint(u"value", store->salt()).toUtf8()));
    EXPECT_FALSE(after.contains("value\"")); // only fingerprints, never values
}

TEST_F(SecretChoiceStoreTest, TheTenThousandFirstMarkDropsTheOldest)
{
    // A full list, as ten thousand earlier marks would have left it.
    const QByteArray salt = SecretChoiceStore::makeSalt();
    QByteArray file = "{\"salt\":\"" + salt.toBase64() + "\",\"notSecret\":[";
    for (int i = 0; i < SecretChoiceStore::maxFingerprints; ++i) {
        if (i)
            file += ',';
        file += '"' + SecretChoiceStore::fingerprint(QStringLiteral("v%1").arg(i), salt).toUtf8() + '"';
    }
    file += "]}";
    ASSERT_TRUE(writeAll(path(), file));

    auto store = open<SecretChoiceStore>();
    EXPECT_EQ(store->salt(), salt);
    EXPECT_TRUE(store->isMarkedNotSecret(u"v0"));
    store->markNotSecret(u"one more");
    EXPECT_EQ(store->notSecretList().size(), SecretChoiceStore::maxFingerprints);
    EXPECT_EQ(store->notSecretSet().size(), SecretChoiceStore::maxFingerprints);
    EXPECT_FALSE(store->isMarkedNotSecret(u"v0"));
    EXPECT_TRUE(store->isMarkedNotSecret(u"v1"));
    EXPECT_TRUE(store->isMarkedNotSecret(u"one more"));
    auto reloaded = open<SecretChoiceStore>();
    EXPECT_EQ(reloaded->notSecretList(), store->notSecretList());
}

TEST_F(SecretChoiceStoreTest, BadFilesAreSetAsideAndTheStoreStartsFresh)
{
    const char* bad[] = {R"({"salt":"AAAA"})", R"({"notSecret":[]})", R"({"salt":"@@@","notSecret":[]})", R"([1,2])"};
    for (const char* contents : bad) {
        ASSERT_TRUE(writeAll(path(), contents));
        auto store = open<SecretChoiceStore>();
        EXPECT_TRUE(store->notSecretSet().isEmpty()) << contents;
        EXPECT_EQ(store->salt().size(), 32) << contents;
        EXPECT_FALSE(QFileInfo::exists(path())) << contents;
        for (const QString& f : QDir(m_dir.path()).entryList({"secret-choices.json.corrupt-*"}))
            QFile::remove(m_dir.path() + '/' + f);
    }
}

TEST(SecretRescoring, ScoresOnlyUndecidedNonImageClips)
{
    ClipItem image = textClip("img:3:abc");
    image.renderType = RenderType::image;
    ClipItem decided = textClip("decided");
    decided.secret = verdict(10, SecretChoice::secret, 0);
    ClipItem current = textClip("current");
    current.secret = verdict(10, std::nullopt, 1);
    EXPECT_TRUE(SecretRescoring::scoreAll({image, decided, current}, {}).isEmpty());

    ClipItem unscored = textClip("plain words");
    ClipItem remote = textClip("from the phone");
    remote.secret = verdict(0, std::nullopt, 0);
    remote.secret->fromOtherDevice = true;
    const QByteArray salt = SecretChoiceStore::makeSalt();
    const NotSecretSnapshot snapshot{salt, {SecretChoiceStore::fingerprint(u"plain words", salt)}};
    const RescoreResult result = SecretRescoring::score({unscored, remote}, snapshot);
    ASSERT_EQ(result.verdicts.size(), 2);
    EXPECT_EQ(result.verdicts[unscored.id].choice, SecretChoice::notSecret);
    EXPECT_EQ(result.verdicts[unscored.id].modelVersion, 1);
    EXPECT_TRUE(result.verdicts[unscored.id].assessedLater);
    EXPECT_FALSE(result.verdicts[remote.id].choice.has_value());
    EXPECT_TRUE(result.verdicts[remote.id].fromOtherDevice);
    EXPECT_EQ(result.scoredContent[remote.id], QStringLiteral("from the phone"));
}

TEST(SecretRescoring, CancellationReturnsWhatWasScoredSoFar)
{
    QList<ClipItem> clips{textClip("a"), textClip("b")};
    std::atomic<bool> cancelled{true};
    const RescoreResult none = SecretRescoring::score(clips, {}, &cancelled);
    EXPECT_TRUE(none.verdicts.isEmpty());
    EXPECT_TRUE(none.scoredContent.isEmpty());
}

} // namespace
