#include "platform/linux/LiveTrayIcon.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

#include "support/NeededPrograms.h"
#include "support/TestSupport.h"

using namespace gloamer;
using gloamer::test::waitFor;

namespace {

class TrayIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X11 display";
        GLOAMER_NEEDS_PROGRAMS("trayer");
    }

    void TearDown() override
    {
        if (host.state() != QProcess::NotRunning) {
            host.terminate();
            if (!host.waitForFinished(3000))
                host.kill();
            host.waitForFinished(3000);
        }
    }

    bool startHost()
    {
        host.start(QStringLiteral("trayer"),
            {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--height", "24",
                "--SetDockType", "false"});
        return host.waitForStarted(5000);
    }

    static QIcon markIcon()
    {
        QPixmap pixmap(18, 18);
        pixmap.fill(Qt::black);
        return QIcon(pixmap);
    }

    QProcess host;
};

TEST_F(TrayIntegrationTest, IconSitsInTheTrayHostAndItsMenuIsBuiltWhenOpened)
{
    ASSERT_TRUE(startHost());
    ASSERT_TRUE(waitFor([&] { return QSystemTrayIcon::isSystemTrayAvailable(); }, "a tray host", 10000));

    LiveTrayIcon tray;
    EXPECT_TRUE(tray.isTrayAvailable());
    int opened = 0, chosen = 0;
    bool moduleOn = true;
    tray.setMenuProvider([&] {
        ++opened;
        std::vector<TrayMenuEntry> entries;
        if (moduleOn) {
            entries.push_back(TrayMenuEntry::item("Show / Hide Clipboard", [&] { ++chosen; }));
            entries.push_back(TrayMenuEntry::makeSeparator());
        }
        entries.push_back(TrayMenuEntry::item("Settings...", [] {}));
        entries.push_back(TrayMenuEntry::makeSeparator());
        entries.push_back(TrayMenuEntry::item(
            "Quit Gloamer", [] {}, "Ctrl+Q"));
        return entries;
    });
    tray.setIcon(markIcon());
    tray.show();
    EXPECT_TRUE(tray.isShown());
    // Embedded: the host gave the icon a place on screen.
    ASSERT_TRUE(
        waitFor([&] { return !tray.systemTrayIcon()->geometry().isEmpty(); }, "the icon embedded in the tray", 10000));

    auto titles = [&] {
        QStringList t;
        for (QAction* a : tray.menu()->actions())
            t << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return t;
    };
    EXPECT_EQ(titles(), QStringList({"Show / Hide Clipboard", "-", "Settings...", "-", "Quit Gloamer"}));
    EXPECT_EQ(tray.menu()->actions().last()->shortcut(), QKeySequence("Ctrl+Q"));

    tray.menu()->actions().first()->trigger();
    ASSERT_TRUE(waitFor([&] { return chosen == 1; }, "the menu item chosen"));

    // The menu follows the state each time it opens.
    moduleOn = false;
    tray.menu()->popup(QPoint(10, 10));
    ASSERT_TRUE(waitFor([&] { return tray.menu()->isVisible(); }, "the tray menu shown"));
    EXPECT_EQ(titles(), QStringList({"Settings...", "-", "Quit Gloamer"}));
    tray.menu()->hide();
}

TEST_F(TrayIntegrationTest, ShortcutOfAnEntryWorksInTheOpenMenu)
{
    LiveTrayIcon tray;
    int quits = 0;
    tray.setMenuProvider([&] {
        return std::vector<TrayMenuEntry>{TrayMenuEntry::item("Settings...", [] {}),
            TrayMenuEntry::item(
                "Quit Gloamer", [&] { ++quits; }, "Ctrl+Q")};
    });
    tray.menu()->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tray.menu()));
    QProcess key;
    key.start(QStringLiteral("xdotool"), {"key", "ctrl+q"});
    ASSERT_TRUE(key.waitForFinished(10000));
    ASSERT_TRUE(waitFor([&] { return quits == 1; }, "quit chosen"));
}

TEST_F(TrayIntegrationTest, WithoutAHostTheTrayIsReportedUnavailable)
{
    LiveTrayIcon tray;
    ASSERT_TRUE(waitFor([&] { return !tray.isTrayAvailable(); }, "the tray host gone"));
}

} // namespace
