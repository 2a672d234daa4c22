#include "StoreTestSupport.h"
#include "platform/sim/SimulatedScheduler.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/StoreWriter.h"
#include "stores/FolderStore.h"
#include "stores/SecretChoiceStore.h"
#include "stores/TagStore.h"
#include "stores/HistoryPreload.h"
#include "stores/RecordCodec.h"
#include "support/LogCapture.h"
#include "support/ProcessMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace gloamer;
using namespace gloamer::test;

namespace {

// Files no release ever wrote, but which a disk, a sync tool or a hostile program can leave behind:
// the store must start, set them aside and start empty.
QByteArray nested(qsizetype depth, const QByteArray& open, const QByteArray& close)
{
    return open.repeated(depth) + close.repeated(depth);
}

struct Hostile {
    const char* name;
    QByteArray bytes;
};

const Hostile hostileFiles[] = {
    // Deep enough to overflow any thread's stack in a recursive parse.
    {"2 MB of opening brackets", QByteArray(2 * 1024 * 1024, '[')},
    {"a million balanced brackets", nested(1024 * 1024, "[", "]")},
    {"half a million nested objects", nested(512 * 1024, R"({"id":)", "}")},
};

struct Store {
    const char* fileName;
    // Loads the file at the path; true when the store came up empty.
    std::function<bool(const QString&)> loadsEmpty;
};

TEST(HostileStoreFile, DeeplyNestedFilesAreSetAsideAndEveryStoreStartsEmpty)
{
    SimulatedScheduler scheduler;
    QTemporaryDir imageDir;
    ClipImageStore images(imageDir.path());
    StoreWriter writer;
    const Store stores[] = {
        {"history.json", [&](const QString& p) { return ClipStore(p, scheduler, images, writer).items().isEmpty(); }},
        {"folders.json", [&](const QString& p) { return FolderStore(p, scheduler, writer).folders().isEmpty(); }},
        {"tags.json", [&](const QString& p) { return TagStore(p, writer).tags().isEmpty(); }},
        {"secret-choices.json",
            [&](const QString& p) { return SecretChoiceStore(p, writer).notSecretList().isEmpty(); }},
    };
    for (const Store& store : stores) {
        for (const Hostile& file : hostileFiles) {
            SCOPED_TRACE(std::string(store.fileName) + ": " + file.name);
            QTemporaryDir dir;
            const QString path = dir.path() + u'/' + QString::fromLatin1(store.fileName);
            ASSERT_TRUE(writeAll(path, file.bytes));
            EXPECT_TRUE(store.loadsEmpty(path));
            EXPECT_FALSE(QFileInfo::exists(path));
            const QStringList aside = QDir(dir.path()).entryList({QString::fromLatin1(store.fileName) + ".corrupt-*"});
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(readAll(dir.path() + u'/' + aside.first()), file.bytes);
        }
    }
}

// A file of nothing but opening brackets is refused at its first few bytes: its decode costs little
// beyond the file's own bytes, where building its nesting cost twenty times its size and tens of
// seconds. Decoded in a child whose address space is capped at three times the file's size.
TEST(HostileStoreFile, DecodingBracketsTakesAFewTimesTheFileSizeAtMost)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves address space beyond any cap";
#endif
    constexpr qsizetype size = qsizetype(48) << 20;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child never returns into the test: it ends here, whatever happens.
        try {
            QByteArray bytes(size, '[');
            const qint64 used = virtualSize();
            const rlimit cap{rlim_t(used + 3 * size), rlim_t(used + 3 * size)};
            if (used < 0 || setrlimit(RLIMIT_AS, &cap) != 0)
                _exit(2);
            const auto clips = RecordCodec::decodeClips(std::move(bytes));
            _exit(!clips && clips.error().message.contains(QStringLiteral("nested deeper")) ? 0 : 1);
        } catch (...) {
            _exit(3); // out of memory
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the decode died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The history decoded ahead of the launch and found undecodable is set aside from what that decode
// found, and says why.
TEST(HostileStoreFile, AHistoryTooDeepForTheDecodeAheadIsSetAsideAndTheStoreStartsEmpty)
{
    SimulatedScheduler scheduler;
    QTemporaryDir dir;
    ClipImageStore images(dir.filePath(QStringLiteral("images")));
    StoreWriter writer;
    const QString path = dir.filePath(QStringLiteral("history.json"));
    ASSERT_TRUE(writeAll(path, QByteArray(8 << 20, '[')));
    LogCapture log;
    HistoryPreload preload(path);
    ClipStore store(path, scheduler, images, writer, &preload);
    store.ensureLoaded();

    EXPECT_TRUE(store.isLoaded());
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_TRUE(store.lostAtLoad());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("history.json.corrupt-*")}).size(), 1);
    EXPECT_EQ(log.messages()
                  .filter(QStringLiteral("history: cannot decode (nested deeper than 64 levels at offset 64)"))
                  .size(),
        1);
}

} // namespace
