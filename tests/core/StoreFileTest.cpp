#include "support/LogCapture.h"
#include "support/WithoutFileOverride.h"
#include "core/StoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <future>

#include <sys/stat.h>
#include <unistd.h>

using namespace gloamer;

namespace {

class StoreFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.path() + '/' + name; }

    static void put(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList files() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    static QDateTime at(int h, int m, int s) { return QDateTime(QDate(2025, 1, 2), QTime(h, m, s), QTimeZone::utc()); }

    // The "SAVE FAILED" lines written so far: one per save that did not reach the disk.
    int saveFailures() const
    {
        const auto messages = m_capture.messages();
        return int(std::count_if(messages.begin(), messages.end(),
            [](const QString& m) { return m.contains(QLatin1String(": SAVE FAILED (")); }));
    }

    QTemporaryDir m_dir;
    test::LogCapture m_capture;
};

} // namespace

TEST_F(StoreFileTest, WritesAtomicallyWithPrivateMode)
{
    const QString file = path("history.json");
    put(file, "old");
    ::chmod(QFile::encodeName(file).constData(), 0644);

    EXPECT_TRUE(StoreFile::write(QByteArray("[1,2,3]"), file, "history"));
    EXPECT_EQ(contents(file), "[1,2,3]");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(files(), QStringList{"history.json"}); // no temporary left behind
    EXPECT_TRUE(m_capture.entries().isEmpty());
    EXPECT_EQ(saveFailures(), 0);
}

TEST_F(StoreFileTest, FailedWriteIsLoggedOnceAndAnsweredAsFailed)
{
    const QString file = path("missing-folder/history.json");
    EXPECT_FALSE(StoreFile::write(QByteArray("[]"), file, "history"));

    const auto entries = m_capture.entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].level, DebugLog::Level::Error);
    EXPECT_EQ(entries[0].category, "store");
    EXPECT_TRUE(entries[0].message.startsWith("history: SAVE FAILED ("));
    EXPECT_TRUE(entries[0].message.endsWith(") - changes are not on disk"));
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(StoreFileTest, EncodingFailureIsReportedLikeAFailedWriteAndLeavesTheFile)
{
    const QString file = path("tags.json");
    put(file, "[\"kept\"]");
    EXPECT_FALSE(StoreFile::write(std::unexpected(QString("a number is not finite")), file, "tags"));
    EXPECT_EQ(
        m_capture.messages(), QStringList{"tags: SAVE FAILED (a number is not finite) - changes are not on disk"});
    EXPECT_EQ(saveFailures(), 1);
    EXPECT_EQ(contents(file), "[\"kept\"]");
}

TEST_F(StoreFileTest, AbsentAndEmptyFilesReadAsNothingWithoutAMessage)
{
    put(path("empty.json"), "");
    EXPECT_EQ(StoreFile::read(path("absent.json"), "history"), std::nullopt);
    EXPECT_EQ(StoreFile::read(path("empty.json"), "history"), std::nullopt);
    EXPECT_TRUE(m_capture.entries().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path("empty.json")));
}

TEST_F(StoreFileTest, ReadsTheWholeFile)
{
    QByteArray big(6 * 1024 * 1024 + 17, 'x');
    big[0] = '[';
    put(path("history.json"), big);
    auto read = StoreFile::read(path("history.json"), "history");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, big);
    // The parser's padding goes into the spare room: a history is never copied whole to be parsed.
    const char* before = read->constData();
    read->append(QByteArray(StoreFile::readSlack, '\0'));
    EXPECT_EQ(read->constData(), before);
}

// A pipe would hold the reader in open() until some writer came; a device would be read for ever. Both
// are set aside unread; a link to a regular file is read through as before.
TEST_F(StoreFileTest, OnlyARegularFileIsReadAndOnlyUpToItsSize)
{
    struct Case {
        const char* name;
        std::function<void(const QByteArray& path)> make;
        std::optional<QByteArray> read;
        QStringList files;
    };
    const QByteArray regular = QFile::encodeName(path("elsewhere.json"));
    put(path("elsewhere.json"), "[1]");
    const Case cases[] = {
        {"a named pipe", [](const QByteArray& at) { ASSERT_EQ(::mkfifo(at.constData(), 0600), 0); }, std::nullopt,
            {"elsewhere.json", "history.json.unreadable-2025-01-02T03-04-05Z"}},
        {"a link to /dev/zero", [](const QByteArray& at) { ASSERT_EQ(::symlink("/dev/zero", at.constData()), 0); },
            std::nullopt, {"elsewhere.json", "history.json.unreadable-2025-01-02T03-04-05Z"}},
        {"a link to a regular file",
            [&](const QByteArray& at) { ASSERT_EQ(::symlink(regular.constData(), at.constData()), 0); },
            QByteArray("[1]"), {"elsewhere.json", "history.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("history.json");
        for (const QString& name : files())
            if (name != "elsewhere.json")
                QFile::remove(path(name));
        ASSERT_NO_FATAL_FAILURE(c.make(QFile::encodeName(file)));
        auto reading = std::async(std::launch::async, [&] { return StoreFile::read(file, "history", at(3, 4, 5)); });
        if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // A writer that comes and goes lets the blocked open return.
            ::close(::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the read was held";
        }
        EXPECT_EQ(reading.get(), c.read);
        EXPECT_EQ(files(), c.files);
    }
}

// A folder at the store's path, left there, would fail every save and lose the run's changes. A read
// sets it aside whole, with what it holds, and so does a save when one appears between saves.
TEST_F(StoreFileTest, AFolderAtTheStorePathIsSetAsideWhole)
{
    const QString file = path("history.json");
    QDir().mkpath(file + "/inner");
    put(file + "/inner/kept.json", "[1]");

    EXPECT_EQ(StoreFile::read(file, "history", at(3, 4, 5)), std::nullopt);
    auto messages = m_capture.messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("history: unreadable ("));
    EXPECT_TRUE(
        messages[0].endsWith(") - starting empty, folder moved aside to history.json.unreadable-2025-01-02T03-04-05Z"))
        << messages[0].toStdString();
    EXPECT_EQ(contents(path("history.json.unreadable-2025-01-02T03-04-05Z/inner/kept.json")), "[1]");

    EXPECT_TRUE(StoreFile::write(QByteArray("[]"), file, "history"));
    EXPECT_EQ(contents(file), "[]");

    // Made while the store runs: the next save sets it aside and writes.
    QFile::remove(file);
    QDir().mkpath(file);
    EXPECT_TRUE(StoreFile::write(QByteArray("[2]"), file, "history"));
    EXPECT_EQ(contents(file), "[2]");
    EXPECT_EQ(saveFailures(), 0);
    messages = m_capture.messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith("history: a folder stood in place of history.json - moved aside to "
                                       "history.json.unreadable-"))
        << messages[1].toStdString();
    EXPECT_EQ(files().filter("history.json.unreadable-").size(), 2);
}

// An unreadable store file is set aside before the store starts empty, so its next save cannot
// destroy the user's data.
TEST_F(StoreFileTest, UnreadableFileWithoutPermissionIsSetAside)
{
    const QString file = path("folders.json");
    put(file, "[{\"id\":1}]");
    ::chmod(QFile::encodeName(file).constData(), 0);
    const bool enforced = test::runWithoutFileOverride([&] {
        EXPECT_EQ(StoreFile::read(file, "folders", at(1, 0, 0)), std::nullopt);
        EXPECT_TRUE(StoreFile::write(QByteArray("[]"), file, "folders"));
    });
    if (!enforced)
        GTEST_SKIP() << "file permissions cannot be enforced here";
    const auto messages = m_capture.messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("folders: unreadable (Permission denied"));
    EXPECT_TRUE(
        messages[0].endsWith(") - starting empty, file moved aside to folders.json.unreadable-2025-01-02T01-00-00Z"));
    EXPECT_EQ(contents(file), "[]");
    EXPECT_EQ(saveFailures(), 0);
    const QString aside = path("folders.json.unreadable-2025-01-02T01-00-00Z");
    ::chmod(QFile::encodeName(aside).constData(), 0600);
    EXPECT_EQ(contents(aside), "[{\"id\":1}]");
}

TEST_F(StoreFileTest, UnreadableFileThatCannotBeSetAsideRefusesSaves)
{
    QDir().mkpath(path("locked"));
    const QString file = path("locked/history.json");
    put(file, "[1]");
    ::chmod(QFile::encodeName(file).constData(), 0);
    ::chmod(QFile::encodeName(path("locked")).constData(), 0500);

    const bool enforced = test::runWithoutFileOverride([&] {
        EXPECT_EQ(StoreFile::read(file, "history"), std::nullopt);
        EXPECT_FALSE(StoreFile::write(QByteArray("[]"), file, "history"));
    });
    if (!enforced)
        GTEST_SKIP() << "file permissions cannot be enforced here";
    const auto messages = m_capture.messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith("history: unreadable (Permission denied) and could not be moved aside ("));
    EXPECT_TRUE(messages[0].endsWith("saves are refused until it can be read"));
    EXPECT_TRUE(messages[1].startsWith("history: SAVE FAILED ("));
    EXPECT_EQ(saveFailures(), 1);
    // Root, who can read it, still finds it protected: it stands there unread.
    EXPECT_FALSE(StoreFile::write(QByteArray("[]"), file, "history"));
    ::chmod(QFile::encodeName(path("locked")).constData(), 0700);
    ::chmod(QFile::encodeName(file).constData(), 0600);
    EXPECT_EQ(contents(file), "[1]");
}

TEST_F(StoreFileTest, UndecodableFileIsMovedAsideUnderACorruptName)
{
    const QString file = path("history.json");
    put(file, "{not json");
    const auto aside = StoreFile::quarantine(file, "history", at(3, 4, 5));

    EXPECT_EQ(aside, path("history.json.corrupt-2025-01-02T03-04-05Z"));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(contents(*aside), "{not json");
    EXPECT_EQ(m_capture.messages(),
        QStringList{"history: undecodable - moved aside to history.json.corrupt-2025-01-02T03-04-05Z. "
                    "Starting empty; the old data is recoverable there."});
}

TEST_F(StoreFileTest, TwoQuarantinesInOneSecondBothKeepTheirData)
{
    const QString file = path("history.json");
    put(file, "first");
    const auto one = StoreFile::quarantine(file, "history", at(3, 4, 5));
    put(file, "second");
    const auto two = StoreFile::quarantine(file, "history", at(3, 4, 5));

    ASSERT_TRUE(one && two);
    EXPECT_NE(*one, *two);
    EXPECT_EQ(*two, path("history.json.corrupt-2025-01-02T03-04-05Z-2"));
    EXPECT_EQ(contents(*one), "first");
    EXPECT_EQ(contents(*two), "second");
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(StoreFileTest, QuarantineThatCannotPreserveTheFileBlocksSavesWhileItStandsThere)
{
    QDir().mkpath(path("locked"));
    const QString file = path("locked/roles.json");
    put(file, "{not json");
    ::chmod(QFile::encodeName(path("locked")).constData(), 0500); // neither a rename nor a copy fits

    const bool enforced = test::runWithoutFileOverride(
        [&] { EXPECT_EQ(StoreFile::quarantine(file, "roles", at(3, 4, 5)), std::nullopt); });
    if (!enforced)
        GTEST_SKIP() << "file permissions cannot be enforced here";
    const auto messages = m_capture.messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith("roles: undecodable and could not be moved aside ("));
    EXPECT_TRUE(messages[0].endsWith(") - trying a copy"));
    EXPECT_TRUE(messages[1].startsWith("roles: undecodable and could NOT be preserved ("));

    ::chmod(QFile::encodeName(path("locked")).constData(), 0700);
    EXPECT_FALSE(StoreFile::write(QByteArray("[]"), file, "roles"));
    EXPECT_EQ(saveFailures(), 1);
    EXPECT_EQ(contents(file), "{not json");

    // Once the file is gone (the user moved it away) saves go through again.
    ASSERT_TRUE(QFile::rename(file, path("locked/roles.json.mine")));
    EXPECT_TRUE(StoreFile::write(QByteArray("[]"), file, "roles"));
    EXPECT_EQ(contents(file), "[]");
}

TEST_F(StoreFileTest, QuarantineOfAVanishedFileDoesNotBlockSaves)
{
    const QString file = path("roles.json"); // gone between the decode and the quarantine
    EXPECT_EQ(StoreFile::quarantine(file, "roles", at(3, 4, 5)), std::nullopt);
    EXPECT_EQ(m_capture.messages().size(), 2);
    EXPECT_TRUE(StoreFile::write(QByteArray("[]"), file, "roles"));
    EXPECT_EQ(saveFailures(), 0);
}

TEST_F(StoreFileTest, BackupCopiesOnceAndNeverReplacesAnEarlierBackup)
{
    const QString file = path("suggestions.json");
    EXPECT_TRUE(StoreFile::backup(file, ".pre-032-prune", "suggestions")); // nothing to back up
    EXPECT_TRUE(files().isEmpty());

    put(file, "v1");
    EXPECT_TRUE(StoreFile::backup(file, ".pre-032-prune", "suggestions"));
    EXPECT_EQ(contents(file + ".pre-032-prune"), "v1");

    put(file, "v2");
    EXPECT_TRUE(StoreFile::backup(file, ".pre-032-prune", "suggestions"));
    EXPECT_EQ(contents(file + ".pre-032-prune"), "v1");
    EXPECT_TRUE(m_capture.entries().isEmpty());
}

TEST_F(StoreFileTest, BackupOntoAFolderIsRefused)
{
    const QString file = path("suggestions.json");
    put(file, "v1");
    QDir().mkpath(file + ".bak");
    EXPECT_FALSE(StoreFile::backup(file, ".bak", "suggestions"));
    EXPECT_EQ(
        m_capture.messages(), QStringList{"suggestions: backup NOT written - suggestions.json.bak is a directory"});
}

TEST_F(StoreFileTest, BackupCopyFailureIsReported)
{
    const QString file = path("suggestions.json");
    put(file, "v1");
    EXPECT_FALSE(StoreFile::backup(file, "/nested.bak", "suggestions")); // "suggestions.json/" is no folder
    const auto messages = m_capture.messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("suggestions: backup to nested.bak FAILED ("));
}

TEST(StoreFileStamp, IsUtcIsoWithDashesForColons)
{
    EXPECT_EQ(StoreFile::timeStamp(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 678), QTimeZone::utc())),
        "2025-01-02T03-04-05Z");
    EXPECT_EQ(
        StoreFile::timeStamp(QDateTime(QDate(2025, 1, 2), QTime(4, 4, 5), QTimeZone(3600))), "2025-01-02T03-04-05Z");
}
