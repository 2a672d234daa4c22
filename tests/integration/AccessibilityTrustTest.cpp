// The live trust against a real accessibility bus launcher on a bus of the test's own: the launcher's
// IsEnabled and ScreenReaderEnabled flipped from outside, the launcher going away and coming back.
// A bus of its own, because the launcher of the test session serves every other test at once.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/linux/LiveAccessibilityGrantSystem.h"
#include "platform/linux/LiveAccessibilityTrust.h"
#include "support/NeededPrograms.h"
#include "support/TestSupport.h"

#include <memory>

namespace gloamer::test {
namespace {

constexpr int kDeadlineMs = 5000;
const QString kLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString kBusName = QStringLiteral("accessibility-trust-test");

// A session bus that activates nothing, so a launcher that is gone stays gone.
constexpr char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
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

class AccessibilityTrustOnABus : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLOAMER_NEEDS_PROGRAMS(kLauncher);
        ASSERT_TRUE(dir.isValid());
        QFile config(dir.filePath(QStringLiteral("bus.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QString::fromLatin1(kBusConfig).arg(dir.path()).toUtf8());
        config.close();

        daemon.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1")});
        ASSERT_TRUE(waitFor([&] { return daemon.canReadLine(); }, "the address of the test's own dbus-daemon"));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, kBusName));
        ASSERT_TRUE(bus->isConnected());
    }

    void TearDown() override
    {
        trust.reset();
        stopLauncher();
        bus.reset();
        QDBusConnection::disconnectFromBus(kBusName);
        daemon.kill();
        daemon.waitForFinished();
    }

    void startLauncher()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        // Its settings stay in memory, and it leaves the display's root window alone.
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        environment.remove(QStringLiteral("DISPLAY"));
        launcher.setProcessEnvironment(environment);
        launcher.start(kLauncher, {});
        ASSERT_TRUE(launcher.waitForStarted(kDeadlineMs));
        ASSERT_TRUE(waitFor([&] { return bus->interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")); },
            "the launcher owning org.a11y.Bus"));
    }

    void stopLauncher()
    {
        if (launcher.state() == QProcess::NotRunning)
            return;
        launcher.terminate();
        if (!launcher.waitForFinished(kDeadlineMs))
            launcher.kill();
        launcher.waitForFinished();
    }

    // Flips a property from outside, as a desktop's settings would.
    void setStatus(const QString& property, bool on)
    {
        QProcess send;
        send.start(QStringLiteral("dbus-send"),
            {QStringLiteral("--bus=") + address, QStringLiteral("--print-reply"), QStringLiteral("--dest=org.a11y.Bus"),
                QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:") + property,
                QStringLiteral("variant:boolean:") + (on ? QStringLiteral("true") : QStringLiteral("false"))});
        ASSERT_TRUE(send.waitForFinished(kDeadlineMs));
        ASSERT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
    }

    // Returns once every notice the launcher sent so far has reached the trust: its answer to a call on
    // the same connection comes after them.
    void settle()
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
            QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        QDBusPendingCallWatcher call(bus->asyncCall(message));
        QSignalSpy answered(&call, &QDBusPendingCallWatcher::finished);
        ASSERT_TRUE(answered.wait(kDeadlineMs));
        QCoreApplication::processEvents();
    }

    void createTrust()
    {
        trust = std::make_unique<LiveAccessibilityTrust>(*bus);
        changes = std::make_unique<QSignalSpy>(trust.get(), &AccessibilityTrust::trustChanged);
    }

    testing::AssertionResult waitForChangeTo(bool trusted)
    {
        return waitFor([&] { return !changes->isEmpty() && changes->last().at(0).toBool() == trusted; },
            trusted ? "a change to trusted" : "a change to untrusted");
    }

    QTemporaryDir dir;
    QProcess daemon;
    QProcess launcher;
    QString address;
    std::unique_ptr<QDBusConnection> bus;
    std::unique_ptr<LiveAccessibilityTrust> trust;
    std::unique_ptr<QSignalSpy> changes;
};

TEST_F(AccessibilityTrustOnABus, FollowsTheLaunchersStatusFlips)
{
    struct Case {
        const char* name;
        bool isEnabled;
        bool screenReaderEnabled;
        bool trusted;
    };
    const Case cases[] = {
        {"accessibility on", true, false, true},
        {"only the screen reader on", false, true, true},
        {"both on", true, true, true},
        {"both off", false, false, false},
        {"accessibility on again", true, false, true},
    };

    startLauncher();
    createTrust();
    settle();
    EXPECT_FALSE(trust->isTrusted());

    bool expected = false;
    int expectedChanges = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What goes on goes first, so that no flip passes through a moment without trust.
        const std::pair<QString, bool> flips[] = {
            {QStringLiteral("IsEnabled"), c.isEnabled}, {QStringLiteral("ScreenReaderEnabled"), c.screenReaderEnabled}};
        for (bool on : {true, false}) {
            for (const auto& [property, value] : flips) {
                if (value == on)
                    setStatus(property, value);
            }
        }
        settle();
        EXPECT_EQ(trust->isTrusted(), c.trusted);
        if (c.trusted != expected)
            ++expectedChanges;
        expected = c.trusted;
        ASSERT_EQ(changes->size(), expectedChanges);
        EXPECT_EQ(changes->last().at(0).toBool(), c.trusted);
    }
}

TEST_F(AccessibilityTrustOnABus, LauncherGoneIsUntrustedAndARequestTrustsTheNextOne)
{
    startLauncher();
    setStatus(QStringLiteral("IsEnabled"), true);
    createTrust();
    // Nothing is read before the event loop runs; the first read then finds the launcher on.
    EXPECT_FALSE(trust->isTrusted());
    ASSERT_TRUE(waitForChangeTo(true));

    stopLauncher();
    ASSERT_TRUE(waitForChangeTo(false));
    EXPECT_FALSE(trust->isTrusted());

    // A new launcher starts with accessibility off; asking switches it on and the notice says so.
    startLauncher();
    trust->refresh();
    trust->requestTrust();
    ASSERT_TRUE(waitForChangeTo(true));
    EXPECT_TRUE(trust->isTrusted());
    EXPECT_EQ(changes->size(), 3);
}

} // namespace
} // namespace gloamer::test

namespace gloamer::test {
namespace {

// The grant's stand-in for a reset: whether the session's accessibility bus answers at all.
TEST_F(AccessibilityTrustOnABus, TheGrantsBusCheckAnswersOnlyWithALauncher)
{
    createTrust();
    LiveAccessibilityGrantSystem system(*trust, nullptr, QStringLiteral("/usr/bin/gloamer"), QDir::homePath(), *bus);
    const auto check = [&] {
        std::optional<int> status;
        system.resetEntry([&](int answer) { status = answer; });
        EXPECT_FALSE(status) << "answered from inside the call";
        EXPECT_TRUE(waitFor([&] { return status.has_value(); }, "the bus check's answer"));
        return status.value_or(-1);
    };
    EXPECT_EQ(check(), 1);
    startLauncher();
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(system.location().kind, AppLocation::Kind::installed);
    EXPECT_FALSE(system.openPane());
}

TEST(LiveAccessibilityGrantSystem, TheProgramIsInstalledUnderTheSystemAndHomeFolders)
{
    struct Case {
        const char* path;
        AppLocation::Kind kind;
    };
    const Case cases[] = {
        {"/usr/bin/gloamer", AppLocation::Kind::installed},
        {"/opt/gloamer/bin/gloamer", AppLocation::Kind::installed},
        {"/home/ann/.local/bin/gloamer", AppLocation::Kind::installed},
        {"/home/ann/src/gloamer/build/bin/gloamer", AppLocation::Kind::elsewhere},
        {"/usrlocal/gloamer", AppLocation::Kind::elsewhere},
    };
    for (const Case& c : cases) {
        const AppLocation location
            = LiveAccessibilityGrantSystem::locate(QString::fromLatin1(c.path), QStringLiteral("/home/ann"));
        EXPECT_EQ(location.kind, c.kind) << c.path;
        EXPECT_FALSE(location.needsMove());
    }
}

} // namespace
} // namespace gloamer::test
