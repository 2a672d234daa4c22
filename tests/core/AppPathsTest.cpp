#include "support/LogCapture.h"
#include "support/WithoutFileOverride.h"
#include "core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace gloamer;

namespace {

class LegacyMoveTest : public ::testing::Test {
protected:
    QString at(const QString& name) const { return m_base.path() + '/' + name; }
    void put(const QString& relative, const QByteArray& bytes = "data")
    {
        const QString file = at(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList entries() const
    {
        return QDir(m_base.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_base;
    test::LogCapture m_capture;
};

} // namespace

TEST_F(LegacyMoveTest, NothingToMoveWithoutALegacyFolder)
{
    AppPaths::migrateLegacyDirectory(m_base.path());
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_TRUE(m_capture.entries().isEmpty());
}

TEST_F(LegacyMoveTest, AnEmptyLegacyFolderStaysAndNothingMoves)
{
    QDir().mkpath(at("Larkspindle"));
    AppPaths::migrateLegacyDirectory(m_base.path());
    EXPECT_EQ(entries(), QStringList{"Larkspindle"});
    EXPECT_TRUE(m_capture.entries().isEmpty());
}

TEST_F(LegacyMoveTest, LegacyDataReplacesAnEmptyDataFolder)
{
    put("Larkspindle/history.json", "[1]");
    put("Larkspindle/images/a.png", "png");
    QDir().mkpath(at("Gloamer"));

    AppPaths::migrateLegacyDirectory(m_base.path());

    EXPECT_EQ(entries(), QStringList{"Gloamer"});
    EXPECT_EQ(contents(at("Gloamer/history.json")), "[1]");
    EXPECT_EQ(contents(at("Gloamer/images/a.png")), "png");
    EXPECT_TRUE(m_capture.entries().isEmpty()); // the info line waits for the verbose gate

    AppPaths::migrateLegacyDirectory(m_base.path()); // a later launch: nothing left to do
    EXPECT_EQ(entries(), QStringList{"Gloamer"});
    EXPECT_TRUE(m_capture.entries().isEmpty());
}

TEST_F(LegacyMoveTest, BothHoldingDataWarnsAtEveryLaunchAndTouchesNothing)
{
    put("Larkspindle/history.json", "old");
    put("Gloamer/history.json", "new");
    for (int launch = 0; launch < 2; ++launch)
        AppPaths::migrateLegacyDirectory(m_base.path());

    EXPECT_EQ(contents(at("Larkspindle/history.json")), "old");
    EXPECT_EQ(contents(at("Gloamer/history.json")), "new");
    const auto logged = m_capture.entries();
    ASSERT_EQ(logged.size(), 2);
    for (const auto& entry : logged) {
        EXPECT_EQ(entry.level, DebugLog::Level::Warn);
        EXPECT_EQ(entry.category, "migration");
        EXPECT_EQ(entry.message,
            "both Gloamer and Larkspindle hold data - keeping Gloamer, leaving the legacy folder untouched");
    }
}

TEST_F(LegacyMoveTest, HiddenFilesCountAsData)
{
    put("Larkspindle/.hidden", "h");
    put("Gloamer/.also-hidden", "g");
    AppPaths::migrateLegacyDirectory(m_base.path());
    EXPECT_EQ(entries(), (QStringList{"Gloamer", "Larkspindle"}));
    EXPECT_EQ(m_capture.entries().size(), 1);
}

TEST(AppPaths, TheDataDirectoryIsMadePrivateAndTheLegacyFolderMovedOnlyWhenAsked)
{
    struct Case {
        bool moveLegacy;
        bool legacyLeft;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        QTemporaryDir base;
        QDir().mkpath(base.path() + "/Larkspindle");
        QFile note(base.path() + "/Larkspindle/history.json");
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.close();

        const QString dir = AppPaths::prepareDataDirectory(base.path(), c.moveLegacy);
        EXPECT_EQ(dir, base.path() + "/Gloamer");
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(QFileInfo::exists(base.path() + "/Larkspindle"), c.legacyLeft) << c.moveLegacy;
        EXPECT_EQ(QFileInfo::exists(dir + "/history.json"), !c.legacyLeft) << c.moveLegacy;
    }
}

TEST(AppPaths, PrivateDirectoriesAreMadeAndTightenedToOwnerOnly)
{
    QTemporaryDir base;
    const QString fresh = base.path() + "/a/b/Gloamer";
    ASSERT_TRUE(AppPaths::makePrivateDirectory(fresh));
    const QString existing = base.path() + "/open";
    QDir().mkpath(existing);
    ::chmod(QFile::encodeName(existing).constData(), 0755);
    ASSERT_TRUE(AppPaths::makePrivateDirectory(existing));
    for (const QString& dir : {fresh, existing}) {
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir.toStdString();
    }

    QFile file(base.path() + "/plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(AppPaths::makePrivateDirectory(base.path() + "/plain"));
}

TEST(AppPaths, UserDataBaseFollowsXdgDataHome)
{
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/srv/somewhere");
    const QString base = AppPaths::userDataBase();
    if (old.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", old);
    EXPECT_EQ(base, "/srv/somewhere");
}

namespace {
std::expected<void, QString> failingMove(const QString&, const QString&)
{
    return std::unexpected(QString("Invalid cross-device link"));
}
} // namespace

TEST_F(LegacyMoveTest, FailedMoveFallsBackToACopyAndParksTheLegacyFolder)
{
    put("Larkspindle/history.json", "[1]");
    put("Larkspindle/images/a.png", "png");
    put("Gloamer.incoming/stale", "leftover");

    AppPaths::migrateLegacyDirectory(m_base.path(), failingMove);

    EXPECT_EQ(entries(), (QStringList{"Gloamer", "Larkspindle.pre-rename"}));
    EXPECT_EQ(contents(at("Gloamer/history.json")), "[1]");
    EXPECT_EQ(contents(at("Gloamer/images/a.png")), "png");
    EXPECT_FALSE(QFileInfo::exists(at("Gloamer/stale")));
    EXPECT_EQ(contents(at("Larkspindle.pre-rename/history.json")), "[1]");
    EXPECT_EQ(m_capture.messages(), QStringList{"move failed (Invalid cross-device link) - falling back to copy"});
}

TEST_F(LegacyMoveTest, CopyWhileAParkedFolderExistsLeavesTheLegacyDataForTheNextLaunchToWarnAbout)
{
    put("Larkspindle/history.json", "[1]");
    put("Larkspindle.pre-rename/history.json", "[0]");

    AppPaths::migrateLegacyDirectory(m_base.path(), failingMove);
    EXPECT_EQ(contents(at("Gloamer/history.json")), "[1]");
    EXPECT_EQ(contents(at("Larkspindle/history.json")), "[1]");
    EXPECT_EQ(contents(at("Larkspindle.pre-rename/history.json")), "[0]");

    AppPaths::migrateLegacyDirectory(m_base.path(), failingMove);
    EXPECT_EQ(m_capture.messages().last(),
        "both Gloamer and Larkspindle hold data - keeping Gloamer, leaving the legacy folder untouched");
}

TEST_F(LegacyMoveTest, FailedCopyLeavesTheLegacyDataUntouched)
{
    put("Larkspindle/history.json", "[1]");
    ::chmod(QFile::encodeName(at("Larkspindle/history.json")).constData(), 0);

    const bool enforced
        = test::runWithoutFileOverride([&] { AppPaths::migrateLegacyDirectory(m_base.path(), failingMove); });
    ::chmod(QFile::encodeName(at("Larkspindle/history.json")).constData(), 0600);

    if (!enforced)
        GTEST_SKIP() << "file permissions cannot be enforced here";
    EXPECT_EQ(entries(), QStringList{"Larkspindle"});
    EXPECT_EQ(contents(at("Larkspindle/history.json")), "[1]");
    const auto messages = m_capture.messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith("copy failed ("));
    EXPECT_TRUE(messages[1].endsWith(") - legacy data left untouched, will retry next launch"));
}

namespace {

// A data folder in which saves were cut short: what the launch's clean-up deletes and what it keeps.
class InterruptedWritesTest : public ::testing::Test {
protected:
    QString data() const { return m_base.path() + QStringLiteral("/Gloamer"); }
    void put(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[{\"id\":");
    }

    QTemporaryDir m_base;
    test::LogCapture m_capture;
};

} // namespace

TEST_F(InterruptedWritesTest, RemovesOnlyTheTemporaryFilesOfOurOwnSaves)
{
    const QString image = QStringLiteral("0F2E63C4-5B1A-4D0B-9C57-1E3F2A4B5C6D.png");
    struct Case {
        QString name;
        bool removed;
    };
    const Case cases[] = {
        {".history.json.Ab12Cd", true}, {".tags.json.000000", true}, {".folders.json.pre-v2.bak.x9Y8z7", true},
        {"images/." + image + ".q1W2e3", true}, {"history.json", false},
        {".history.json.corrupt-2025-01-02T03-04-05Z", false},
        {".history.json.Ab12C", false}, // not the six letters of a temporary name
        {".history.json.Ab12C-", false}, {".notes.txt.Ab12Cd", false}, // not a file this program writes
        {"history.json.Ab12Cd", false}, // not hidden
        {"images/.picture.png.Ab12Cd", false}, // no name the image store makes
        {"images/" + image, false}, {"other/.history.json.Ab12Cd", false}, // only the data folder and its images folder
    };
    for (const Case& c : cases)
        put(data() + u'/' + c.name);
    // A link with a temporary file's name is neither followed nor removed, nor is a folder.
    put(m_base.path() + QStringLiteral("/elsewhere/kept.json"));
    ASSERT_EQ(::symlink(qPrintable(m_base.path() + QStringLiteral("/elsewhere/kept.json")),
                  qPrintable(data() + QStringLiteral("/.roles.json.Lk12Lk"))),
        0);
    ASSERT_TRUE(QDir().mkpath(data() + QStringLiteral("/.suggestions.json.Dr12Dr")));

    AppPaths::removeInterruptedWrites(data());

    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(data() + u'/' + c.name), !c.removed) << c.name.toStdString();
    EXPECT_TRUE(QFileInfo(data() + QStringLiteral("/.roles.json.Lk12Lk")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(m_base.path() + QStringLiteral("/elsewhere/kept.json")));
    EXPECT_TRUE(QFileInfo(data() + QStringLiteral("/.suggestions.json.Dr12Dr")).isDir());
    ASSERT_EQ(m_capture.entries().size(), 1);
    EXPECT_TRUE(m_capture.entries().first().message.contains(QStringLiteral("removed 4 temporary file")));
}

TEST_F(InterruptedWritesTest, AnImagesFolderThatIsALinkIsNotEntered)
{
    const QString leftover
        = m_base.path() + QStringLiteral("/pictures/.0F2E63C4-5B1A-4D0B-9C57-1E3F2A4B5C6D.png.Ab12Cd");
    put(leftover);
    ASSERT_TRUE(QDir().mkpath(data()));
    ASSERT_EQ(::symlink(qPrintable(m_base.path() + QStringLiteral("/pictures")), qPrintable(data() + "/images")), 0);

    AppPaths::removeInterruptedWrites(data());

    EXPECT_TRUE(QFileInfo::exists(leftover));
    EXPECT_TRUE(m_capture.entries().isEmpty());
}
