#include "StoreTestSupport.h"
#include "stores/StoreWriter.h"
#include "support/TestSupport.h"
#include "support/WithoutFileOverride.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>

using namespace gloamer;
using namespace gloamer::test;

namespace {

class StoreWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QObject::connect(&m_writer, &StoreWriter::saveFailed, [this](const QString& path) {
            m_failedPaths.append(path);
            m_onMainThread = QThread::currentThread() == qApp->thread();
            const QStringList messages = m_log.messages();
            m_messageAtSignal = messages.isEmpty() ? QString() : messages.last();
        });
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // An encoding step that counts its runs, as a store's would encode its copy.
    StoreWriter::Encode value(const QByteArray& bytes, std::atomic<int>* runs = nullptr)
    {
        return [bytes, runs]() -> StoreFile::Encoded {
            if (runs)
                ++*runs;
            return bytes;
        };
    }

    QTemporaryDir m_dir;
    LogCapture m_log;
    QStringList m_failedPaths;
    bool m_onMainThread = false;
    QString m_messageAtSignal;
    StoreWriter m_writer; // last: what it reports on its way out still has somewhere to go
};

TEST_F(StoreWriterTest, OnlyTheNewestValueOfEachFileIsEncodedAndWritten)
{
    std::atomic<int> first = 0, second = 0, third = 0, other = 0;
    {
        StoreWriterHold hold = m_writer.hold();
        m_writer.save(path("history.json"), "history", value("[1]", &first));
        m_writer.save(path("tags.json"), "tags", value("[\"t\"]", &other));
        m_writer.save(path("history.json"), "history", value("[1,2]", &second));
        m_writer.save(path("history.json"), "history", value("[1,2,3]", &third));
    }
    m_writer.flush();
    EXPECT_EQ(readAll(path("history.json")), "[1,2,3]");
    EXPECT_EQ(readAll(path("tags.json")), "[\"t\"]");
    EXPECT_EQ(first + second, 0);
    EXPECT_EQ(third, 1);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path("history.json")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(m_log.messages().isEmpty());
}

// The application's last changes are still saved when it ends and its writer goes.
TEST_F(StoreWriterTest, AWriterThatGoesWritesWhatIsQueuedFirst)
{
    {
        StoreWriter ending;
        for (int i = 1; i <= 3; ++i)
            ending.save(path("history.json"), "history", value(QByteArray::number(i)));
        ending.save(path("tags.json"), "tags", value("[]"));
    }
    EXPECT_EQ(readAll(path("history.json")), "3");
    EXPECT_EQ(readAll(path("tags.json")), "[]");
}

TEST_F(StoreWriterTest, AHoldWritesWhatCameBeforeAndKeepsLaterSavesOffTheDisk)
{
    const QString file = path("folders.json");
    m_writer.save(file, "folders", value("before"));
    StoreWriterHold hold = m_writer.hold();
    EXPECT_EQ(readAll(file), "before");

    std::atomic<int> stale = 0;
    m_writer.save(file, "folders", value("stale", &stale));
    m_writer.flush(); // returns while held, the save still queued
    EXPECT_EQ(readAll(file), "before");

    // The files were replaced meanwhile (an import): what was queued must not land on them.
    ASSERT_TRUE(writeAll(file, "imported"));
    hold.discardQueued();
    hold.release();
    m_writer.flush();
    EXPECT_EQ(readAll(file), "imported");
    EXPECT_EQ(stale, 0);

    // Saves queued under a hold land once it is released.
    {
        StoreWriterHold again = m_writer.hold();
        m_writer.save(file, "folders", value("after"));
    }
    m_writer.flush();
    EXPECT_EQ(readAll(file), "after");
}

// The file layer's log line, then the signal by which the store tells its owner, who tells the user.
TEST_F(StoreWriterTest, AFailedSaveIsReportedOnceOnTheMainThread)
{
    struct Case {
        const char* name;
        QString file;
        StoreWriter::Encode encode;
        QString label;
        QString expected; // the whole message, or its start when it ends in "("
        bool byFlush; // reported by flush, else by the event loop
    };
    const Case cases[] = {
        {"value cannot be encoded", path("tags.json"),
            [] { return StoreFile::Encoded(std::unexpected(QStringLiteral("a number is not finite"))); }, "tags",
            "tags: SAVE FAILED (a number is not finite) - changes are not on disk", true},
        {"folder missing", path("missing/history.json"), value("[]"), "history", "history: SAVE FAILED (", false},
        {"folder missing, flushed", path("missing/folders.json"), value("[]"), "folders", "folders: SAVE FAILED (",
            true},
    };
    ASSERT_TRUE(writeAll(path("tags.json"), "[\"kept\"]"));
    for (const Case& tc : cases) {
        m_failedPaths.clear();
        LogCapture log;
        m_writer.save(tc.file, tc.label, tc.encode);
        if (tc.byFlush)
            m_writer.flush();
        else
            ASSERT_TRUE(waitFor([&] { return !m_failedPaths.isEmpty(); }, "the failure reported")) << tc.name;
        const QStringList messages = log.messages();
        ASSERT_EQ(messages.size(), 1) << tc.name;
        if (tc.expected.endsWith(u'(')) {
            EXPECT_TRUE(messages[0].startsWith(tc.expected)) << tc.name;
            EXPECT_TRUE(messages[0].endsWith(") - changes are not on disk")) << tc.name;
        } else {
            EXPECT_EQ(messages[0], tc.expected) << tc.name;
        }
        EXPECT_EQ(log.entries()[0].category, QStringLiteral("store")) << tc.name;
        EXPECT_EQ(m_failedPaths, QStringList{tc.file}) << tc.name;
        EXPECT_TRUE(m_onMainThread) << tc.name;
        EXPECT_EQ(m_messageAtSignal, messages[0]) << tc.name; // the line comes first
    }
    m_writer.flush();
    EXPECT_EQ(readAll(path("tags.json")), "[\"kept\"]");
    EXPECT_EQ(m_failedPaths.size(), 1); // nothing reported twice
}

// A file that could be neither read nor set aside holds the only copy of the user's data: the writer
// thread refuses to replace it, as the file layer does on any thread.
TEST_F(StoreWriterTest, AFileThatCouldNotBeReadNorSetAsideIsNotReplaced)
{
    QDir().mkpath(path("locked"));
    const QString file = path("locked/history.json");
    ASSERT_TRUE(writeAll(file, "[1]"));
    ::chmod(QFile::encodeName(file).constData(), 0);
    ::chmod(QFile::encodeName(path("locked")).constData(), 0500);
    const bool enforced = runWithoutFileOverride([&] { EXPECT_EQ(StoreFile::read(file, "history"), std::nullopt); });
    ::chmod(QFile::encodeName(path("locked")).constData(), 0700); // the writer could replace it now
    if (!enforced) {
        ::chmod(QFile::encodeName(file).constData(), 0600);
        GTEST_SKIP() << "file permissions cannot be enforced here";
    }
    LogCapture log;
    m_writer.save(file, "history", value("[]"));
    m_writer.flush();
    ::chmod(QFile::encodeName(file).constData(), 0600);
    EXPECT_EQ(readAll(file), "[1]");
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_EQ(log.messages()[0],
        "history: SAVE FAILED (history.json could not be read nor set aside, so it is kept "
        "as it is) - changes are not on disk");
    EXPECT_EQ(m_failedPaths, QStringList{file});
}

} // namespace

// A file queued again goes behind what was queued in between: a history naming a new picture file is
// never on disk before that file, even when an older history save was still waiting.
TEST_F(StoreWriterTest, FilesAreWrittenInTheOrderTheyWereLastQueued)
{
    QMutex lock;
    QStringList order;
    const auto recorded = [&](const QString& name) {
        return [&, name]() -> StoreFile::Encoded {
            QMutexLocker locker(&lock);
            order.append(name);
            return QByteArray("[]");
        };
    };
    bool doneRan = false;
    {
        StoreWriterHold hold = m_writer.hold();
        m_writer.save(path("history.json"), "history", recorded("old history"));
        m_writer.save(path("picture.png"), "image", recorded("picture"));
        m_writer.save(path("history.json"), "history", recorded("history"));
        m_writer.remove(path("gone.png"));
        m_writer.whenWritten(&m_writer, [&] {
            doneRan = true;
            EXPECT_TRUE(QFileInfo::exists(path("picture.png")));
            EXPECT_FALSE(QFileInfo::exists(path("gone.png")));
        });
        ASSERT_TRUE(writeAll(path("gone.png"), "picture"));
    }
    m_writer.flush();
    EXPECT_EQ(order, (QStringList{"picture", "history"}));
    EXPECT_FALSE(QFileInfo::exists(path("gone.png")));
    EXPECT_TRUE(waitFor([&] { return doneRan; }, "the call after the writes"));
}

// A value encoded piece by piece: what failed to encode leaves the old file and no temporary file.
TEST_F(StoreWriterTest, AnEncoderThatFailsHalfwayLeavesTheFileAsItWas)
{
    ASSERT_TRUE(writeAll(path("history.json"), "[\"old\"]"));
    QString reported;
    m_writer.save(
        path("history.json"), "history",
        [](StoreFile::Output& output) -> std::expected<void, QString> {
            output.append("[\"half");
            return std::unexpected(QStringLiteral("a date that is not a finite number"));
        },
        [&](const QString& error) { reported = error; });
    m_writer.flush();
    EXPECT_EQ(readAll(path("history.json")), "[\"old\"]");
    EXPECT_EQ(reported, QStringLiteral("a date that is not a finite number"));
    EXPECT_EQ(m_failedPaths, QStringList{path("history.json")});
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"history.json"});
}
