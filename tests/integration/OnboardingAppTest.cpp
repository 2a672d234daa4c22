// The real program's onboarding on the X display, each test on a session bus of its own: with the
// real accessibility bus launcher (its switch starts off and the session is gone with the test, so
// nothing is left switched on), with a stand-in launcher that refuses the switch, and with none.
// The page shown is read from the window's height: each page adds its own fixed amount.

#include "CaptureHarness.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>

namespace gloamer::test {
namespace {

constexpr char busConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

const QString launcherPath = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString windowTitle = QStringLiteral("^Welcome to Gloamer$");
constexpr int waitingGrowth = 4;
constexpr int allSetGrowth = 36;
constexpr int fallbackGrowth = 42;

class OnboardingAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        binary = qEnvironmentVariable("GLOAMER_BINARY");
        if (binary.isEmpty())
            GTEST_SKIP() << "GLOAMER_BINARY names no program";
        GLOAMER_NEEDS_PROGRAMS("xdotool", "dbus-daemon", "dbus-send");
        ASSERT_TRUE(home.isValid());
        QFile config(home.filePath(QStringLiteral("bus.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QString::fromLatin1(busConfig).arg(home.path()).toUtf8());
        config.close();
        daemon.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1")});
        ASSERT_TRUE(waitFor([&] { return daemon.canReadLine(); }, "the address of the test's own dbus-daemon"));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        shots = QDir::tempPath() + QStringLiteral("/gloamer-onboarding-shots");
        QDir().mkpath(shots);
    }

    void TearDown() override
    {
        stopGloamer();
        launcher.stop();
        daemon.kill();
        daemon.waitForFinished();
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        return env;
    }

    void startLauncher()
    {
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("DISPLAY"));
        launcher.process.setProcessEnvironment(env);
        ASSERT_TRUE(launcher.start(launcherPath, {}));
        ASSERT_TRUE(waitFor([&] { return owned(); }, "the launcher owning org.a11y.Bus"));
    }

    void startStandIn()
    {
        launcher.process.setProcessEnvironment(environment());
        ASSERT_TRUE(launcher.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(GLOAMER_SOURCE_DIR "/tests/integration/clients/a11y_bus_standin.py")}));
        ASSERT_TRUE(launcher.waitForLine(QStringLiteral("ready"), 10000))
            << launcher.process.readAllStandardError().toStdString();
    }

    void startGloamer()
    {
        app.lines.clear();
        app.process.setProcessEnvironment(environment());
        ASSERT_TRUE(app.start(binary, {}));
    }

    void stopGloamer()
    {
        if (app.process.state() == QProcess::NotRunning)
            return;
        app.process.terminate();
        if (!app.process.waitForFinished(3000))
            app.stop();
    }

    QString busCall(const QStringList& arguments) const
    {
        QProcess send;
        send.start(QStringLiteral("dbus-send"),
            QStringList{QStringLiteral("--bus=") + address, QStringLiteral("--print-reply")} + arguments);
        send.waitForFinished(5000);
        return QString::fromUtf8(send.readAllStandardOutput());
    }

    bool owned() const
    {
        return busCall({QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                           QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.a11y.Bus")})
            .contains(QStringLiteral("boolean true"));
    }

    bool isEnabled() const
    {
        return busCall({QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                           QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                           QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled")})
            .contains(QStringLiteral("boolean true"));
    }

    void setEnabled(bool on) const
    {
        busCall({QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties.Set"), QStringLiteral("string:org.a11y.Status"),
            QStringLiteral("string:IsEnabled"),
            QStringLiteral("variant:boolean:") + (on ? QStringLiteral("true") : QStringLiteral("false"))});
    }

    static QString xdotool(const QStringList& arguments)
    {
        QProcess p;
        p.start(QStringLiteral("xdotool"), arguments);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The onboarding window's id and height; nothing while none is on screen.
    std::optional<std::pair<QString, int>> window() const
    {
        const QStringList ids = xdotool(
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), windowTitle})
                                    .split(u'\n', Qt::SkipEmptyParts);
        if (ids.isEmpty())
            return std::nullopt;
        for (const QString& line :
            xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), ids.first()}).split(u'\n'))
            if (line.startsWith(QStringLiteral("HEIGHT=")))
                return std::pair{ids.first(), line.mid(7).toInt()};
        return std::nullopt;
    }

    int waitForWindow()
    {
        int height = 0;
        EXPECT_TRUE(waitFor(
            [&] {
                const auto w = window();
                height = w ? w->second : 0;
                return height > 200;
            },
            "the onboarding window", 15000));
        // The opening slide ends 0.2 s after the window maps; its height is final from the start.
        return height;
    }

    bool waitForHeight(int height, int timeoutMs = 5000)
    {
        return bool(waitFor(
            [&] {
                const auto w = window();
                return w && w->second == height;
            },
            "the onboarding window's page", timeoutMs));
    }

    // Nothing shows for a while after a launch (the launch decision comes at the trust's first answer).
    bool staysQuiet()
    {
        return !waitFor([&] { return window().has_value(); }, "an onboarding window", 3000);
    }

    void press(const QString& key)
    {
        const auto w = window();
        ASSERT_TRUE(w);
        // No window manager here: focus is given straight to the window, and the key typed through XTest.
        xdotool({QStringLiteral("windowfocus"), w->first});
        xdotool({QStringLiteral("key"), key});
    }

    void screenshot(const QString& name)
    {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(shots + u'/' + name + QStringLiteral(".png"));
    }

    QString binary;
    QTemporaryDir home;
    QProcess daemon;
    QString address;
    QString shots;
    ClientProcess launcher;
    ClientProcess app;
};

TEST_F(OnboardingAppTest, AllowSwitchesTheSessionOnAndTheWindowEndsAllSet)
{
    startLauncher();
    ASSERT_FALSE(isEnabled());
    startGloamer();
    const int explain = waitForWindow();
    screenshot(QStringLiteral("1-explain"));

    press(QStringLiteral("Return")); // the page's primary button: Allow
    ASSERT_TRUE(waitFor([&] { return isEnabled(); }, "IsEnabled switched on", 5000));
    QElapsedTimer sinceOn;
    sinceOn.start();
    ASSERT_TRUE(waitForHeight(explain + allSetGrowth, 5000));
    const qint64 allSetAfter = sinceOn.elapsed();
    screenshot(QStringLiteral("2-all-set"));
    // The grant is seen within a second and shown for 1.2 s before the all-set page.
    EXPECT_GE(allSetAfter, 1100);
    EXPECT_LE(allSetAfter, 1200 + 1000 + 300);

    press(QStringLiteral("Return")); // Done
    ASSERT_TRUE(waitFor([&] { return !window(); }, "the window closing"));
    stopGloamer();
    startGloamer();
    EXPECT_TRUE(staysQuiet());
}

TEST_F(OnboardingAppTest, NotNowStaysQuietUntilTheSwitchIsLost)
{
    startLauncher();
    startGloamer();
    waitForWindow();
    press(QStringLiteral("Escape"));
    ASSERT_TRUE(waitFor([&] { return !window(); }, "the window closing"));
    stopGloamer();

    startGloamer();
    EXPECT_TRUE(staysQuiet());
    stopGloamer();

    setEnabled(true);
    startGloamer();
    EXPECT_TRUE(staysQuiet());
    stopGloamer();

    setEnabled(false);
    startGloamer();
    waitForWindow();
    screenshot(QStringLiteral("3-lost-since-last-launch"));
}

TEST_F(OnboardingAppTest, ARefusingSessionShowsTheCommandAndAFlipElsewhereIsStillSeen)
{
    startStandIn();
    startGloamer();
    const int explain = waitForWindow();
    press(QStringLiteral("Return"));
    ASSERT_TRUE(waitForHeight(explain + waitingGrowth + fallbackGrowth));
    screenshot(QStringLiteral("4-refused-command"));
    launcher.process.write("enable\n");
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("enabled")));
    // Granted, then the all-set page, which drops the fallback.
    ASSERT_TRUE(waitForHeight(explain + allSetGrowth, 5000));
    screenshot(QStringLiteral("5-refused-then-granted"));
}

TEST_F(OnboardingAppTest, WithoutTheServiceTheWindowNamesIt)
{
    startGloamer();
    const int explain = waitForWindow();
    press(QStringLiteral("Return"));
    ASSERT_TRUE(waitForHeight(explain + waitingGrowth + fallbackGrowth, 8000));
    screenshot(QStringLiteral("6-no-service"));
}

} // namespace
} // namespace gloamer::test
