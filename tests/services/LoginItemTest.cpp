#include "platform/linux/XdgAutostartLoginItem.h"
#include "platform/sim/InertLoginItem.h"
#include "services/LoginItemManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using Outcome = LoginItemManager::Outcome;

// A login item whose answers a test sets.
class ScriptedLoginItem final : public LoginItemService {
public:
    LoginItemStatus statusAfterRegister = LoginItemStatus::enabled;
    std::optional<QString> failure;
    int settingsOpened = 0;
    LoginItemStatus current = LoginItemStatus::notRegistered;

    LoginItemStatus status() const override { return current; }
    std::expected<void, QString> registerItem() override
    {
        if (failure)
            return std::unexpected(*failure);
        current = statusAfterRegister;
        return {};
    }
    std::expected<void, QString> unregisterItem() override
    {
        if (failure)
            return std::unexpected(*failure);
        current = LoginItemStatus::notRegistered;
        return {};
    }
    void openLoginItemsSettings() override { ++settingsOpened; }
};

TEST(LoginItemManagerTest, OutcomesOfTurningOnAndOff)
{
    struct Case {
        const char* name;
        bool on;
        LoginItemStatus statusAfterRegister;
        std::optional<QString> failure;
        Outcome expected;
        bool enabledAfter;
        int settingsOpened;
    };
    const Case cases[] = {
        {"on", true, LoginItemStatus::enabled, {}, Outcome::done(), true, 0},
        {"on, approval", true, LoginItemStatus::requiresApproval, {}, Outcome::needsApproval(), false, 1},
        {"on, not found", true, LoginItemStatus::notFound, {}, Outcome::done(), false, 0},
        {"on fails", true, LoginItemStatus::enabled, QStringLiteral("No room"), Outcome::failed("No room"), false, 0},
        {"off", false, LoginItemStatus::enabled, {}, Outcome::done(), false, 0},
        {"off fails", false, LoginItemStatus::enabled, QStringLiteral("Denied"), Outcome::failed("Denied"), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLoginItem item;
        item.statusAfterRegister = c.statusAfterRegister;
        item.failure = c.failure;
        EXPECT_EQ(LoginItemManager::setEnabled(c.on, item), c.expected);
        EXPECT_EQ(LoginItemManager::isEnabled(item), c.enabledAfter);
        EXPECT_EQ(item.settingsOpened, c.settingsOpened);
    }
}

TEST(LoginItemManagerTest, FailedOutcomesCompareByMessageOnly)
{
    EXPECT_EQ(Outcome::failed("a"), Outcome::failed("a"));
    EXPECT_NE(Outcome::failed("a"), Outcome::failed("b"));
    EXPECT_NE(Outcome::failed(""), Outcome::done());
    EXPECT_NE(Outcome::failed(""), Outcome::needsApproval());
}

TEST(LoginItemManagerTest, InertItemAnswersDoneAndStaysOff)
{
    InertLoginItem item;
    EXPECT_EQ(LoginItemManager::setEnabled(true, item), Outcome::done());
    EXPECT_FALSE(LoginItemManager::isEnabled(item));
}

TEST(XdgAutostartExecTest, QuotesWhatTheRulesReserveAndReadsItBack)
{
    struct Case {
        QString program;
        QString value; // as it stands in the file
    };
    const Case cases[] = {
        {"/usr/bin/gloamer", "/usr/bin/gloamer"},
        {"/opt/My Apps/gloamer", "\"/opt/My Apps/gloamer\""},
        {"/opt/a\"b/gloamer", "\"/opt/a\\\\\"b/gloamer\""},
        {"/opt/$HOME/gloamer", "\"/opt/\\\\$HOME/gloamer\""},
        {"/opt/back\\slash/gloamer", "\"/opt/back\\\\\\\\slash/gloamer\""},
        {"/opt/100%/gloamer", "/opt/100%%/gloamer"},
        {"/opt/it's/gloamer", "\"/opt/it's/gloamer\""},
        {"/opt/`x`;y/gloamer", "\"/opt/\\\\`x\\\\`;y/gloamer\""},
        {"/home/u/Gloamer.AppImage", "/home/u/Gloamer.AppImage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        EXPECT_EQ(XdgAutostartLoginItem::execValue(c.program), c.value);
        EXPECT_EQ(XdgAutostartLoginItem::execProgram(c.value), c.program);
    }
    EXPECT_EQ(XdgAutostartLoginItem::execProgram("gloamer --hidden %u"), QStringLiteral("gloamer"));
    EXPECT_EQ(XdgAutostartLoginItem::execProgram("\"/unclosed"), std::nullopt);
    EXPECT_EQ(XdgAutostartLoginItem::execProgram(""), std::nullopt);
}

class XdgAutostartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        program = root.filePath("bin/gloamer");
        QDir().mkpath(root.filePath("bin"));
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    XdgAutostartLoginItem item(const QString& programPath = {}) const
    {
        return XdgAutostartLoginItem({root.filePath("home"), {root.filePath("sys1"), root.filePath("sys2")},
            programPath.isEmpty() ? program : programPath});
    }
    void writeEntry(const QString& folder, const QByteArray& body) const
    {
        QDir().mkpath(root.filePath(folder + "/autostart"));
        QFile file(root.filePath(folder + "/autostart/com.brackenloft.gloamer.desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\n" + body);
    }
    QString userEntry() const { return root.filePath("home/autostart/com.brackenloft.gloamer.desktop"); }

    QTemporaryDir root;
    QString program;
};

TEST_F(XdgAutostartTest, StatusFollowsTheUserEntryElseTheSystemOnes)
{
    struct Case {
        const char* name;
        QByteArray user; // empty: no user entry
        QByteArray system; // written into the second system folder; empty: none
        LoginItemStatus expected;
    };
    const QByteArray exec = "Exec=@PROGRAM@ --flag\n";
    const Case cases[] = {
        {"nothing", "", "", LoginItemStatus::notRegistered},
        {"user", exec, "", LoginItemStatus::enabled},
        {"user hidden", exec + "Hidden=true\n", "", LoginItemStatus::notRegistered},
        {"user switched off for GNOME", exec + "X-GNOME-Autostart-enabled=false\n", "", LoginItemStatus::notRegistered},
        {"user program gone", "Exec=/nonexistent/gloamer\n", "", LoginItemStatus::notFound},
        {"user without Exec", "Name=Gloamer\n", "", LoginItemStatus::notFound},
        {"system", "", exec, LoginItemStatus::enabled},
        {"user hides system", "Hidden=true\n", exec, LoginItemStatus::notRegistered},
        {"user wins over hidden system", exec, exec + "Hidden=true\n", LoginItemStatus::enabled},
        {"other group ignored", "[Other]\n" + exec, "", LoginItemStatus::notFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root.filePath("home")).removeRecursively();
        QDir(root.filePath("sys2")).removeRecursively();
        const QByteArray path = XdgAutostartLoginItem::execValue(program).toUtf8();
        if (!c.user.isEmpty())
            writeEntry("home", QByteArray(c.user).replace("@PROGRAM@", path));
        if (!c.system.isEmpty())
            writeEntry("sys2", QByteArray(c.system).replace("@PROGRAM@", path));
        EXPECT_EQ(item().status(), c.expected);
    }
}

TEST_F(XdgAutostartTest, OnWritesAPrivateEntryThatStartsThisProgramAndOffRemovesIt)
{
    auto login = item();
    ASSERT_TRUE(login.registerItem());
    EXPECT_EQ(login.status(), LoginItemStatus::enabled);
    EXPECT_EQ(QFileInfo(userEntry()).permissions() & 0x0077, 0);
    QFile file(userEntry());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\nExec=" + program.toUtf8() + "\n"));

    ASSERT_TRUE(login.unregisterItem());
    EXPECT_FALSE(QFileInfo::exists(userEntry()));
    EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
}

TEST_F(XdgAutostartTest, OffHidesASystemEntryInsteadOfDeletingIt)
{
    writeEntry("sys1", "Exec=" + program.toUtf8() + "\n");
    auto login = item();
    ASSERT_EQ(login.status(), LoginItemStatus::enabled);
    ASSERT_TRUE(login.unregisterItem());
    EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(QFileInfo::exists(root.filePath("sys1/autostart/com.brackenloft.gloamer.desktop")));
    ASSERT_TRUE(login.registerItem());
    EXPECT_EQ(login.status(), LoginItemStatus::enabled);
}

TEST_F(XdgAutostartTest, RefusesProgramsThatWillNotBeThereAtLogin)
{
    QFile(root.filePath("CMakeCache.txt")).open(QIODevice::WriteOnly);
    const QString cases[] = {program, program + " (deleted)", "relative/gloamer"};
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        auto login = item(path);
        const auto result = login.registerItem();
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(userEntry()));
    }
}

} // namespace
} // namespace gloamer
