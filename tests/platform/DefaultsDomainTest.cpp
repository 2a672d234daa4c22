#include "platform/FileDefaultsDomain.h"
#include "platform/sim/InMemoryDefaultsDomain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

using namespace gloamer;
using Type = DefaultsDomain::Type;

namespace {

// The same contract holds for every form of the domain.
class DefaultsContract : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (QString(GetParam()) == "file")
            m_domain = std::make_unique<FileDefaultsDomain>(m_dir.path() + "/com.example/defaults.json");
        else
            m_domain = std::make_unique<InMemoryDefaultsDomain>();
    }
    QTemporaryDir m_dir;
    std::unique_ptr<DefaultsDomain> m_domain;
};

} // namespace

TEST_P(DefaultsContract, AbsentKeysAnswerNothingForEveryType)
{
    DefaultsDomain& d = *m_domain;
    EXPECT_FALSE(d.contains("history.retentionDays"));
    EXPECT_EQ(d.value("history.retentionDays"), std::nullopt);
    EXPECT_EQ(d.typeOf("history.retentionDays"), std::nullopt);
    EXPECT_EQ(d.boolValue("k"), std::nullopt);
    EXPECT_EQ(d.intValue("k"), std::nullopt);
    EXPECT_EQ(d.doubleValue("k"), std::nullopt);
    EXPECT_EQ(d.stringValue("k"), std::nullopt);
    EXPECT_EQ(d.stringListValue("k"), std::nullopt);
    EXPECT_EQ(d.dictionaryValue("k"), std::nullopt);
    EXPECT_EQ(d.dataValue("k"), std::nullopt);
}

TEST_P(DefaultsContract, TypedValuesReadBackOnlyAsTheirOwnType)
{
    DefaultsDomain& d = *m_domain;
    d.setBool("smartFill.enabled", false);
    d.setInt("history.retentionDays", 30);
    d.setDouble("panel.opacity", 0.85);
    d.setString("s", "text");
    d.setStringList("privacy.ignoredApps", {"org.keepassxc.KeePassXC", "bitwarden"});
    d.setDictionary("dict", {{"a", 1}, {"b", QVariantMap{{"c", "d"}}}});
    d.setData("blob", QByteArray("\x00\x01\xff", 3));

    EXPECT_EQ(d.boolValue("smartFill.enabled"), false); // present and false is not absent
    EXPECT_EQ(d.intValue("history.retentionDays"), 30);
    EXPECT_EQ(d.doubleValue("history.retentionDays"), 30.0); // an Int reads as a Double
    EXPECT_EQ(d.doubleValue("panel.opacity"), 0.85);
    EXPECT_EQ(d.intValue("panel.opacity"), std::nullopt);
    EXPECT_EQ(d.boolValue("history.retentionDays"), std::nullopt);
    EXPECT_EQ(d.stringValue("s"), "text");
    EXPECT_EQ(d.stringValue("history.retentionDays"), std::nullopt);
    EXPECT_EQ(d.stringListValue("privacy.ignoredApps"), (QStringList{"org.keepassxc.KeePassXC", "bitwarden"}));
    EXPECT_EQ(d.dictionaryValue("dict")->value("a").toLongLong(), 1);
    EXPECT_EQ(d.dataValue("blob"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(d.typeOf("dict"), Type::Dictionary);
    EXPECT_EQ(d.keys().size(), 7);

    d.remove("s");
    EXPECT_FALSE(d.contains("s"));
}

TEST_P(DefaultsContract, ChangeSignalOnlyForRealChanges)
{
    DefaultsDomain& d = *m_domain;
    QSignalSpy spy(&d, &DefaultsDomain::valueChanged);
    d.setInt("n", 1);
    d.setInt("n", 1);
    d.setDouble("n", 1.0); // same number, other type: a change
    d.remove("n");
    d.remove("n");
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy[0][0].toString(), "n");
    EXPECT_EQ(d.typeOf("n"), std::nullopt);
}

TEST_P(DefaultsContract, UnsupportedValuesAreRefused)
{
    DefaultsDomain& d = *m_domain;
    EXPECT_FALSE(d.setValue("k", QVariant(QDateTime::currentDateTime())));
    EXPECT_FALSE(d.setValue("k", QVariantList{1, 2}));
    EXPECT_FALSE(d.contains("k"));
    EXPECT_TRUE(d.setValue("k", QVariantList{"a", "b"}));
    EXPECT_EQ(d.typeOf("k"), Type::StringList);
    EXPECT_TRUE(d.setValue("u", QVariant(7u)));
    EXPECT_EQ(d.intValue("u"), 7);
}

// Several values set together are seen together: by a reader woken by the first change signal, and
// in the file behind the domain. One value the domain cannot hold refuses the lot.
TEST_P(DefaultsContract, SeveralValuesChangeAsOne)
{
    DefaultsDomain& d = *m_domain;
    d.setInt("code", 9);
    d.setInt("mods", 768);
    const QString file = m_dir.path() + "/com.example/defaults.json";
    const bool kept = QString(GetParam()) == "file";
    QStringList seen;
    QObject::connect(&d, &DefaultsDomain::valueChanged, [&](const QString& key) {
        QString line = key + QStringLiteral(": %1/%2").arg(*d.intValue("code")).arg(*d.intValue("mods"));
        if (kept) {
            FileDefaultsDomain onDisk(file, FileDefaultsDomain::Mode::ReadOnly);
            line += QStringLiteral(" disk %1/%2").arg(*onDisk.intValue("code")).arg(*onDisk.intValue("mods"));
        }
        seen << line;
    });
    EXPECT_TRUE(d.setValues({{"code", qint64(2)}, {"mods", qint64(4096)}}));
    const QString both = kept ? QStringLiteral("2/4096 disk 2/4096") : QStringLiteral("2/4096");
    EXPECT_EQ(seen, (QStringList{"code: " + both, "mods: " + both}));

    // Only what changed is signalled; an unsupported value changes nothing at all.
    seen.clear();
    EXPECT_TRUE(d.setValues({{"code", qint64(2)}, {"mods", qint64(256)}}));
    EXPECT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.value(0).startsWith("mods: 2/256"));
    seen.clear();
    EXPECT_FALSE(d.setValues({{"code", qint64(5)}, {"when", QDateTime::currentDateTime()}}));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(d.intValue("code"), 2);
    EXPECT_FALSE(d.contains("when"));
}

INSTANTIATE_TEST_SUITE_P(Forms, DefaultsContract, ::testing::Values("file", "memory"),
    [](const auto& info) { return std::string(info.param); });

TEST(FileDefaultsDomain, ValuesAndTheirTypesSurviveARestart)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/com.brackenloft.gloamer/defaults.json";
    const QVariantMap nested{{"flag", true}, {"ratio", 2.0}, {"name", "x"}, {"list", QStringList{"a"}}};
    {
        FileDefaultsDomain d(path);
        d.setDouble("whole", 1.0);
        d.setInt("big", (qint64(1) << 60) + 1);
        d.setDouble("inf", HUGE_VAL);
        d.setData("bytes", QByteArray(256, '\xab'));
        d.setDictionary("nested", nested);
        d.setStringList("empty", {});
        EXPECT_TRUE(d.isHealthy());
    }
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    FileDefaultsDomain d(path);
    EXPECT_EQ(d.typeOf("whole"), Type::Double);
    EXPECT_EQ(d.intValue("big"), (qint64(1) << 60) + 1);
    EXPECT_TRUE(std::isinf(*d.doubleValue("inf")));
    EXPECT_EQ(d.dataValue("bytes"), QByteArray(256, '\xab'));
    const auto back = d.dictionaryValue("nested");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->value("flag").typeId(), QMetaType::Bool);
    EXPECT_EQ(back->value("ratio").typeId(), QMetaType::Double);
    EXPECT_EQ(back->value("list").toStringList(), QStringList{"a"});
    EXPECT_EQ(d.stringListValue("empty"), QStringList{});
}

TEST(FileDefaultsDomain, UndecodableFileIsSetAsideNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.json";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ broken");
    file.close();

    FileDefaultsDomain d(path);
    EXPECT_FALSE(d.isHealthy());
    EXPECT_TRUE(d.keys().isEmpty());
    d.setBool("onboarding.dismissed", true);
    const QStringList aside = QDir(dir.path()).entryList({"defaults.json.corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.path() + '/' + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "{ broken");
    EXPECT_EQ(FileDefaultsDomain(path).boolValue("onboarding.dismissed"), true);
}

TEST(FileDefaultsDomain, DeeplyNestedFileIsSetAsideLikeAnyUndecodableOne)
{
    const QByteArray dictionary = R"({"type":"dictionary","value":{"k":)";
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"2 MB of opening brackets", QByteArray(2 * 1024 * 1024, '[')},
        {"nested values", R"({"format":1,"values":{"k":)" + dictionary.repeated(200000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/defaults.json";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();

        FileDefaultsDomain d(path);
        EXPECT_FALSE(d.isHealthy());
        EXPECT_TRUE(d.keys().isEmpty());
        EXPECT_EQ(QDir(dir.path()).entryList({"defaults.json.corrupt-*"}).size(), 1);
    }
}

TEST(FileDefaultsDomain, ReadOnlyDomainNeverWrites)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/com.tolvenhall.larkspindle/defaults.json";
    {
        FileDefaultsDomain writer(path);
        writer.setInt("history.retentionDays", 7);
    }
    FileDefaultsDomain reader(path, FileDefaultsDomain::Mode::ReadOnly);
    EXPECT_EQ(reader.intValue("history.retentionDays"), 7);
    EXPECT_FALSE(reader.setValue("history.retentionDays", 9));
    EXPECT_FALSE(reader.setValues({{"history.retentionDays", 9}}));
    reader.remove("history.retentionDays");
    EXPECT_EQ(FileDefaultsDomain(path).intValue("history.retentionDays"), 7);
}

TEST(FileDefaultsDomain, AWriteThatFailsIsAnsweredReportedAndTriedAgain)
{
    QTemporaryDir dir;
    // A file where the settings folder should be: no write can succeed, not even as root.
    const QString blocker = dir.path() + "/config";
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString path = blocker + "/com.example/defaults.json";
    FileDefaultsDomain d(path);
    QSignalSpy failed(&d, &DefaultsDomain::saveFailed);
    QSignalSpy unsaved(&d, &DefaultsDomain::unsavedChangesChanged);

    EXPECT_FALSE(d.setValue("onboarding.dismissed", true));
    EXPECT_FALSE(d.setValue("onboarding.dismissed", true)); // not kept yet, so tried again
    EXPECT_FALSE(d.setValues({{"history.retentionDays", 7}}));
    EXPECT_EQ(failed.size(), 3);
    EXPECT_FALSE(failed.first().first().toString().isEmpty());
    EXPECT_EQ(unsaved.size(), 1);
    EXPECT_TRUE(d.hasUnsavedChanges());
    EXPECT_FALSE(d.isHealthy());
    // Held for the session all the same.
    EXPECT_EQ(d.boolValue("onboarding.dismissed"), true);

    // Once the folder can be made, the next change, even to a value already held, writes them all.
    ASSERT_TRUE(QFile::remove(blocker));
    EXPECT_TRUE(d.setValue("onboarding.dismissed", true));
    EXPECT_FALSE(d.hasUnsavedChanges());
    EXPECT_TRUE(d.isHealthy());
    EXPECT_EQ(unsaved.size(), 2);
    FileDefaultsDomain reread(path);
    EXPECT_EQ(reread.boolValue("onboarding.dismissed"), true);
    EXPECT_EQ(reread.intValue("history.retentionDays"), 7);
}

TEST(FileDefaultsDomain, StandardPathFollowsXdgConfigHome)
{
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/srv/config");
    const QString path = FileDefaultsDomain::standardPath("com.brackenloft.gloamer");
    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
    EXPECT_EQ(path, "/srv/config/com.brackenloft.gloamer/defaults.json");
}
