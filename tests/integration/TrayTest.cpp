#include "platform/linux/LiveTrayIcon.h"

#include <QAction>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

#include "design/GloamerMark.h"
#include "support/MarkContrast.h"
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

    // Where on screen the tray host shows this process's icon: its one small window (Qt answers the
    // icon's place within the tray, not on screen).
    static QRect embeddedIcon()
    {
        QProcess search;
        search.start(QStringLiteral("xdotool"),
            {"search", "--onlyvisible", "--pid", QString::number(QCoreApplication::applicationPid())});
        search.waitForFinished(5000);
        for (const QByteArray& id : search.readAllStandardOutput().split('\n')) {
            if (id.isEmpty())
                continue;
            QProcess geometry;
            geometry.start(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", QString::fromLatin1(id)});
            geometry.waitForFinished(5000);
            QHash<QByteArray, int> values;
            for (const QByteArray& line : geometry.readAllStandardOutput().split('\n'))
                if (const qsizetype eq = line.indexOf('='); eq > 0)
                    values.insert(line.left(eq), line.mid(eq + 1).toInt());
            const QRect frame(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
            if (frame.width() > 1 && frame.width() <= 64 && frame.height() <= 64)
                return frame;
        }
        return {};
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

// The mark as trays really show it: on LXDE's own panel (lxpanel with its default look, a dark glossy
// bar) and on a light tray, drawn for either scheme the program may believe in, its edge stands 3:1 from
// the panel around it. Screenshots are kept where GLOAMER_SCREENSHOTS names a folder.
TEST_F(TrayIntegrationTest, TheMarkStandsOutFromLxdesPanelAndFromALightTray)
{
    GLOAMER_NEEDS_PROGRAMS("lxpanel");
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    struct Host {
        const char* name;
        QString program;
        QStringList arguments;
    };
    const Host hosts[] = {
        {"lxde", QStringLiteral("lxpanel"), {"--profile", "default"}},
        {"light", QStringLiteral("trayer"),
            {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--height", "24",
                "--SetDockType", "false", "--transparent", "true", "--tint", "0xf0f0f0", "--alpha", "0"}},
    };
    for (const Host& panel : hosts) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // lxpanel keeps its profile in the user's folders: a scratch home reads LXDE's shipped one.
        environment.insert(QStringLiteral("HOME"), scratch.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.path() + QStringLiteral("/config"));
        host.setProcessEnvironment(environment);
        host.setStandardErrorFile(QProcess::nullDevice());
        host.start(panel.program, panel.arguments);
        ASSERT_TRUE(host.waitForStarted(5000)) << panel.name;
        ASSERT_TRUE(waitFor([&] { return QSystemTrayIcon::isSystemTrayAvailable(); }, "a tray host", 15000));
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const std::string what = std::string(panel.name) + " tray, mark drawn for the "
                + (scheme == ColorScheme::dark ? "dark" : "light") + " scheme";
            LiveTrayIcon tray;
            tray.setIcon(GloamerMark::trayIcon(scheme));
            tray.show();
            QRect icon;
            ASSERT_TRUE(waitFor([&] { return !(icon = embeddedIcon()).isEmpty(); }, "the icon embedded in the tray", 10000))
                << what;
            // The panel's ground at each row, beside the icon; drawn once the shot holds still.
            const QRect area = icon.adjusted(-4, 0, 0, 0);
            const auto grab = [&] {
                return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
            };
            QImage shot = grab();
            ASSERT_TRUE(waitFor(
                [&] {
                    QTest::qWait(100);
                    const QImage now = grab();
                    const bool same = now == shot;
                    shot = now;
                    return same;
                },
                "the tray drawn", 10000))
                << what;
            const QString folder = qEnvironmentVariable("GLOAMER_SCREENSHOTS");
            if (!folder.isEmpty() && QDir().mkpath(folder))
                shot.save(folder + QStringLiteral("/tray-%1-%2.png")
                                       .arg(QLatin1String(panel.name), scheme == ColorScheme::dark ? "dark" : "light"));
            const QImage mark = shot.copy(4, 0, icon.width(), icon.height());
            const double contrast = test::edgeContrast(mark, [&](int, int y) { return shot.pixel(1, y); });
            EXPECT_GE(contrast, 3.0) << what;
        }
        host.terminate();
        ASSERT_TRUE(host.waitForFinished(5000)) << panel.name;
        ASSERT_TRUE(waitFor([&] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, "the tray host gone", 10000));
    }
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
