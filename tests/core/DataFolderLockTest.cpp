#include "core/DataFolderLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace gloamer;

namespace {

class DataFolderLockTest : public ::testing::Test {
protected:
    QString data() const { return base.path() + QStringLiteral("/share/Gloamer"); }
    QTemporaryDir base;
};

// One holder at a time, whatever happens to the folder itself: an import or the move of the earlier
// product's folder replaces it whole, and a user may remove it while the program runs.
TEST_F(DataFolderLockTest, OneHolderAtATimeWhateverHappensToTheFolder)
{
    const DataFolderLock first(data(), QStringLiteral(":1"));
    ASSERT_EQ(first.state(), DataFolderLock::State::taken) << first.error().toStdString();
    // Beside the folder, private, naming its holder; the folder itself is not made here.
    EXPECT_EQ(DataFolderLock::lockPath(data()), data() + QStringLiteral(".lock"));
    EXPECT_EQ(QFile::permissions(DataFolderLock::lockPath(data())) & ~(QFile::ReadUser | QFile::WriteUser),
        QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_FALSE(QFileInfo::exists(data()));

    const DataFolderLock second(data(), QStringLiteral(":2"));
    EXPECT_EQ(second.state(), DataFolderLock::State::held);
    EXPECT_EQ(second.heldBy(), QStringLiteral(":1"));

    ASSERT_TRUE(QDir().mkpath(data() + QStringLiteral("/images")));
    ASSERT_TRUE(QDir(data()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(data()));
    const DataFolderLock afterRemoval(data(), QStringLiteral(":2"));
    EXPECT_EQ(afterRemoval.state(), DataFolderLock::State::held);
}

TEST_F(DataFolderLockTest, TheEndOfTheHolderFreesTheLock)
{
    {
        const DataFolderLock first(data(), QStringLiteral(":1"));
        ASSERT_EQ(first.state(), DataFolderLock::State::taken);
    }
    const DataFolderLock next(data(), QStringLiteral(":2"));
    EXPECT_EQ(next.state(), DataFolderLock::State::taken);
    const DataFolderLock after(data(), QStringLiteral(":1"));
    EXPECT_EQ(after.heldBy(), QStringLiteral(":2"));
}

TEST_F(DataFolderLockTest, WhereNoLockCanBeMadeItSaysWhy)
{
    // A file where the folder holding the data folder should be.
    QFile blocker(base.path() + QStringLiteral("/share"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const DataFolderLock lock(data(), QStringLiteral(":1"));
    EXPECT_EQ(lock.state(), DataFolderLock::State::unavailable);
    EXPECT_TRUE(lock.error().contains(QStringLiteral("Gloamer.lock"))) << lock.error().toStdString();
}

} // namespace
