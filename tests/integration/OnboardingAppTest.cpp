// The real program's onboarding on the X display, each test on a session bus of its own: with the
// real accessibility bus launcher (its switch starts off and the session is gone with the test, so
// nothing is left switched on), with a stand-in launcher that refuses the switch, and with none.
// The page shown is read from the window's height: each page adds its own fixed amount.

#include "CaptureHarness.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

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
        GLOAMER_NEEDS_PROGRAMS("xdotool", "dbus-daemon", "dbus-send", "xwininfo");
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

// The window's keyboard stops as a keyboard user meets them: each draws where the keyboard is, and
// Return presses the stop that holds it. "Not Now" is the lowest stop, below the page's primary button.
TEST_F(OnboardingAppTest, EachStopShowsTheKeyboardAndReturnPressesTheFocusedButton)
{
    startLauncher();
    startGloamer();
    waitForWindow();
    const auto w = window();
    ASSERT_TRUE(w);
    const WId id = w->first.toULongLong();
    const auto grab = [&] { return QGuiApplication::primaryScreen()->grabWindow(id).toImage(); };

    // With the keyboard elsewhere no stop draws its ring. The demo moves and the status dot breathes:
    // what changes on its own is left out of every comparison.
    QProcess root;
    root.start(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
    ASSERT_TRUE(root.waitForFinished(5000));
    const QRegularExpressionMatch rootId
        = QRegularExpression(QStringLiteral("Window id: (0x[0-9a-f]+)")).match(QString::fromUtf8(root.readAll()));
    ASSERT_TRUE(rootId.hasMatch());
    xdotool({QStringLiteral("windowfocus"), QString::number(rootId.captured(1).toULongLong(nullptr, 16))});
    QTest::qWait(400);
    const QImage baseline = grab();
    ASSERT_FALSE(baseline.isNull());
    QImage noise(baseline.size(), QImage::Format_Grayscale8);
    noise.fill(0);
    const auto learnNoise = [&](const QImage& reference, int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            QTest::qWait(120);
            const QImage now = grab();
            for (int y = 0; y < reference.height(); ++y)
                for (int x = 0; x < reference.width(); ++x)
                    if (now.pixel(x, y) != reference.pixel(x, y))
                        for (int dy = -2; dy <= 2; ++dy)
                            for (int dx = -2; dx <= 2; ++dx)
                                if (noise.rect().contains(x + dx, y + dy))
                                    noise.setPixel(x + dx, y + dy, 255);
        }
    };
    // The demo's loop runs 6.5 s.
    learnNoise(baseline, 60);
    // The demo moves through more frames than are sampled: everything down to the foot of the
    // tallest band of rows that moved on its own is left out.
    int demoFoot = -1;
    int tallest = 0;
    for (int y = 0, bandTop = -1, lastMoved = -100; y <= noise.height(); ++y) {
        bool moved = false;
        for (int x = 0; y < noise.height() && x < noise.width() && !moved; ++x)
            moved = qGray(noise.pixel(x, y)) != 0;
        if (moved) {
            if (bandTop < 0)
                bandTop = y;
            lastMoved = y;
        } else if (bandTop >= 0 && (y - lastMoved > 8 || y == noise.height())) {
            if (lastMoved - bandTop > tallest) {
                tallest = lastMoved - bandTop;
                demoFoot = lastMoved;
            }
            bandTop = -1;
        }
    }
    // Where the keyboard is drawn: how much differs from the baseline, and how far down it reaches.
    const auto ring = [&]() -> std::pair<int, int> {
        const QImage now = grab();
        int count = 0;
        int bottom = -1;
        for (int y = demoFoot + 3; y < baseline.height(); ++y)
            for (int x = 0; x < baseline.width(); ++x)
                if (!qGray(noise.pixel(x, y)) && now.pixel(x, y) != baseline.pixel(x, y)) {
                    ++count;
                    bottom = y;
                }
        return {count, bottom};
    };

    xdotool({QStringLiteral("windowfocus"), w->first});
    QTest::qWait(250);
    // A caret that blinks only while the window is active is not a stop either.
    learnNoise(grab(), 12);
    QList<int> stops;
    int lowest = -1;
    std::pair<int, int> shown{0, -1};
    for (int tab = 0; tab < 4; ++tab) {
        if (tab > 0)
            xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
        const int before = shown.second;
        EXPECT_TRUE(waitFor(
            [&] {
                shown = ring();
                return shown.first > 20 && shown.second != before;
            },
            "the keyboard's stop drawn", 3000))
            << "after " << tab << " Tab presses";
        if (std::none_of(stops.begin(), stops.end(), [&](int y) { return std::abs(y - shown.second) < 4; }))
            stops.append(shown.second);
        lowest = std::max(lowest, shown.second);
    }
    screenshot(QStringLiteral("7-keyboard-stops"));
    ASSERT_GE(stops.size(), 3) << "the note, Allow and Not Now each hold the keyboard in turn";

    // Onto "Not Now", then Return: the window closes and the session's switch stays off.
    for (int tab = 0; tab < 6 && std::abs(shown.second - lowest) >= 4; ++tab) {
        const int before = shown.second;
        xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
        waitFor(
            [&] {
                shown = ring();
                return shown.second != before;
            },
            "the keyboard's next stop", 3000);
    }
    ASSERT_LT(std::abs(shown.second - lowest), 4);
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitFor([&] { return !window(); }, "the window closing on Not Now"));
    EXPECT_FALSE(waitFor([&] { return isEnabled(); }, "the session's accessibility switched on", 1500))
        << "Return on Not Now allowed accessibility for the whole session";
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
