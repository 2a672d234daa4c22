#include "StoreTestSupport.h"
#include "platform/sim/SimulatedScheduler.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/StoreWriter.h"
#include "stores/FolderStore.h"
#include "stores/SecretChoiceStore.h"
#include "stores/TagStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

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

} // namespace
