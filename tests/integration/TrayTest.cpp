#include "platform/linux/LiveTrayIcon.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

#include "design/GloamerMark.h"
#include "support/MarkContrast.h"
#include "WindowManagerProcess.h"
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
            ASSERT_TRUE(
                waitFor([&] { return !(icon = embeddedIcon()).isEmpty(); }, "the icon embedded in the tray", 10000))
                << what;
            // The panel's ground at each row, beside the icon; drawn once the shot holds still.
            const QRect area = icon.adjusted(-4, 0, 0, 0);
            const auto grab = [&] {
                return QGuiApplication::primaryScreen()
                    ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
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
                shot.save(folder
                    + QStringLiteral("/tray-%1-%2.png")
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

// Enlightenment draws the tray menu itself, from the entries it read over D-Bus when the icon appeared
// (and again only when told they changed), and never says that the menu opens: the entries it reads
// first must be those of the launched program, which adds its modules' entries after asking for the
// icon. Driven as a user does: a click on the icon in Enlightenment's own panel, the first entry
// chosen. The icon is shown by a program of its own: Qt settles on a D-Bus or an X tray once per process.
TEST_F(TrayIntegrationTest, EnlightenmentsMenuHoldsTheEntriesOfTheLaunchedProgram)
{
    GLOAMER_NEEDS_PROGRAMS("enlightenment_start", "xdotool");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A fresh home, on which Enlightenment starts with its standard panel and tray.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    host.setProcessEnvironment(environment);
    host.setStandardOutputFile(QProcess::nullDevice());
    host.setStandardErrorFile(QProcess::nullDevice());
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QString tray = QStringLiteral("org.kde.StatusNotifierWatcher");
    // The tray's owner is taken for Enlightenment below: another tray on the bus would be ended instead.
    ASSERT_FALSE(bus->isServiceRegistered(tray).value()) << "another tray holds the bus's tray name";
    const QStringList rootPropertiesBefore = test::rootPropertyNames();
    host.start(QStringLiteral("enlightenment_start"), {"-profile", "standard"});
    ASSERT_TRUE(host.waitForStarted(5000));
    // Until its tray is known, Enlightenment is ended through its launcher's children, so that a failed
    // start never leaves it managing the display the later tests share.
    auto unstarted = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("pkill"), {"-KILL", "-P", QString::number(host.processId())});
        host.kill();
        host.waitForFinished(5000);
    });
    ASSERT_TRUE(waitFor([&] { return bus->isServiceRegistered(tray).value(); }, "Enlightenment's tray", 60000));
    QProcess probe;
    const auto stopProbe = qScopeGuard([&] {
        probe.kill();
        probe.waitForFinished(5000);
    });
    // Enlightenment 0.25 crashes on its way out once its tray menu was used, and its crash handler then
    // waits on a dialog; ending its launcher leaves it running. The launcher is ended, then Enlightenment
    // itself, known by the tray's name on the bus, by its own process id.
    const uint manager = bus->servicePid(tray).value();
    ASSERT_GT(manager, 0u);
    unstarted.dismiss();
    auto endManager = [&] {
        host.terminate();
        const bool launcherEnded = host.waitForFinished(20000);
        ::kill(pid_t(manager), SIGKILL);
        const bool ended = launcherEnded
            && waitFor([&] { return !bus->isServiceRegistered(tray).value(); }, "Enlightenment ended", 20000);
        // Killed, it leaves its root properties (the next test would take the display for managed) and
        // the keymap it loaded, in which the Super key has no symbol: the display's own comes back.
        test::removeWindowManagerRootProperties(rootPropertiesBefore);
        QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("us")});
        return ended;
    };
    auto endManagerOnFailure = qScopeGuard([&] { endManager(); });

    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tray_probe"), {});
    QByteArray said;
    auto readProbe = [&] {
        said += probe.readAllStandardOutput();
        return said;
    };
    ASSERT_TRUE(waitFor([&] { return readProbe().contains("shown\n"); }, "the icon asked to show", 20000));

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    auto grab = [&](const QRect& area) {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // The icon in the panel along the screen's foot: the only light square there.
    const QRect foot(0, screen.height() - 80, screen.width(), 80);
    auto findIcon = [&]() -> QRect {
        const QImage shot = grab(foot);
        constexpr int side = 16;
        auto light
            = [&](int x, int y) { return x < shot.width() && y < shot.height() && qGray(shot.pixel(x, y)) >= 240; };
        for (int y = 0; y + side <= shot.height(); ++y)
            for (int x = 0; x + side <= shot.width(); ++x) {
                bool all = true;
                for (int dy = 0; dy < side && all; ++dy)
                    for (int dx = 0; dx < side && all; ++dx)
                        all = light(x + dx, y + dy);
                if (!all)
                    continue;
                int width = side, height = side;
                while (light(x + width, y + 1))
                    ++width;
                while (light(x + 1, y + height))
                    ++height;
                return QRect(foot.topLeft() + QPoint(x, y), QSize(width, height));
            }
        return {};
    };
    auto xdotool = [](const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        return tool.waitForFinished(10000) && tool.exitCode() == 0;
    };

    // The panel may still move its gadgets (a window of Enlightenment's own gets a task button): the icon
    // is clicked where two looks in a row found it, and the menu taken for its own only if the icon is
    // still there; otherwise whatever opened is closed and the icon looked for again. Enlightenment draws
    // the pointer into the picture: it is kept off the icon's top left corner, by which the icon is found.
    // Loaded, Enlightenment may take long to draw its desktop for the first time.
    ASSERT_TRUE(waitFor([&] { return !findIcon().isEmpty(); }, "the icon drawn in Enlightenment's panel", 90000));
    bool menuShown = false;
    for (int attempt = 0; attempt < 5 && !menuShown; ++attempt) {
        ASSERT_TRUE(xdotool({"mousemove", QString::number(screen.center().x()), "100"}));
        QRect icon;
        ASSERT_TRUE(waitFor(
            [&] {
                QTest::qWait(200);
                const QRect before = icon;
                icon = findIcon();
                return !icon.isEmpty() && icon == before;
            },
            "the icon held still in Enlightenment's panel", 30000));
        // The menu opens upward from the icon, over the desktop's background.
        const QRect above = QRect(icon.x() - 150, icon.y() - 300, 300, 270).intersected(screen);
        const QImage quiet = grab(above);
        const QPoint click = icon.bottomRight() - QPoint(2, 2);
        ASSERT_TRUE(xdotool({"mousemove", QString::number(click.x()), QString::number(click.y()), "click", "1"}));
        if (!waitFor(
                [&] {
                    QTest::qWait(100);
                    return grab(above) != quiet;
                },
                "Enlightenment's menu drawn above the icon", 10000))
            continue;
        menuShown = findIcon().topLeft() == icon.topLeft();
        if (!menuShown) {
            ASSERT_TRUE(xdotool({"key", "Escape"}));
            waitFor(
                [&] {
                    QTest::qWait(100);
                    return grab(above) == quiet;
                },
                "the popup closed", 10000);
        }
    }
    ASSERT_TRUE(menuShown) << "no menu came from five clicks on the icon";
    ASSERT_TRUE(xdotool({"key", "Down", "Return"}));
    ASSERT_TRUE(waitFor([&] { return readProbe().contains("chosen "); }, "an entry chosen", 20000));
    EXPECT_TRUE(said.contains("chosen Show / Hide Clipboard\n")) << said.toStdString();

    endManagerOnFailure.dismiss();
    ASSERT_TRUE(endManager());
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
