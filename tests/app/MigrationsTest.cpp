#include "app/Migrations.h"
#include "platform/FileDefaultsDomain.h"
#include "platform/sim/InMemoryDefaultsDomain.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace gloamer {
namespace {

const QString flag = QStringLiteral("migration.defaults.fromLarkspindle");

TEST(MigrationsTest, CopiesOnlyKeysTheCurrentDomainLacksAndSetsTheFlag)
{
    InMemoryDefaultsDomain legacy, current;
    legacy.setBool("A", true);
    legacy.setInt("B", 7);
    current.setString("B", "mine"); // any value of any type counts as present

    Migrations::migrateLegacyDefaults(current, &legacy);

    EXPECT_EQ(current.boolValue("A"), true);
    EXPECT_EQ(current.stringValue("B"), "mine");
    EXPECT_EQ(current.boolValue(flag), true);
    EXPECT_EQ(legacy.keys().size(), 2); // the earlier domain is never touched
    EXPECT_EQ(legacy.intValue("B"), 7);
}

TEST(MigrationsTest, OnceFlaggedTheEarlierDomainIsNotReadAgain)
{
    InMemoryDefaultsDomain legacy, current;
    Migrations::migrateLegacyDefaults(current, &legacy);
    legacy.setBool("late", true);
    Migrations::migrateLegacyDefaults(current, &legacy);
    EXPECT_FALSE(current.contains("late"));
}

TEST(MigrationsTest, WithoutAnEarlierDomainTheFlagIsStillSet)
{
    InMemoryDefaultsDomain current;
    Migrations::migrateLegacyDefaults(current, nullptr);
    EXPECT_EQ(current.boolValue(flag), true);
    EXPECT_EQ(current.keys(), QStringList{flag});
}

TEST(MigrationsTest, TheEarlierDomainIsReadFromItsOwnFileBesideOursAndLeftUnchanged)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());

    EXPECT_EQ(Migrations::openLegacyDomain(), nullptr);
    {
        FileDefaultsDomain writer(FileDefaultsDomain::standardPath(Migrations::legacyDomainName));
        writer.setInt("hotkey.keyCode", 40);
        writer.setStringList("privacy.ignoredApps", {"keepassxc"});
    }
    const QString path = FileDefaultsDomain::standardPath(Migrations::legacyDomainName);
    EXPECT_TRUE(path.startsWith(config.path() + "/com.tolvenhall.larkspindle/"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    auto legacy = Migrations::openLegacyDomain();
    ASSERT_NE(legacy, nullptr);
    InMemoryDefaultsDomain current;
    Migrations::migrateLegacyDefaults(current, legacy.get());
    EXPECT_EQ(current.intValue("hotkey.keyCode"), 40);
    EXPECT_EQ(current.stringListValue("privacy.ignoredApps"), QStringList{"keepassxc"});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);

    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

} // namespace
} // namespace gloamer
