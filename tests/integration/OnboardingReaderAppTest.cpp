// The real program's onboarding as a screen reader reads it over the session's accessibility bus:
// the session's switch starts off (the program exposes its windows all the same), the window is read
// as it opens, with the details shown, and once Allow has switched the session on, on its all-set page.

#include "AccessibleTree.h"
#include "CaptureHarness.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>

namespace gloamer::test {
namespace {

const QString windowName = QStringLiteral("Welcome to Gloamer");

class OnboardingReaderAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        binary = qEnvironmentVariable("GLOAMER_BINARY");
        if (binary.isEmpty())
            GTEST_SKIP() << "GLOAMER_BINARY names no program";
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty())
            GTEST_SKIP() << "needs dbus-send";
        if (!isEnabled())
            GTEST_SKIP() << "needs the session's accessibility bus switched on";
        ASSERT_TRUE(home.isValid());
        // The switch the onboarding asks to flip; the test puts it back on at the end.
        setEnabled(false);
        ASSERT_TRUE(waitFor([&] { return !isEnabled(); }, "the switch off"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
        // A reader reads the window before the switch is on, as it would with the switch on.
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        QDir().mkpath(home.path() + QStringLiteral("/run"));
        QFile::setPermissions(home.path() + QStringLiteral("/run"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        app.process.setProcessEnvironment(env);
        ASSERT_TRUE(app.start(binary, {}));
        reader = std::make_unique<AccessibleApp>(app.process.processId());
    }

    void TearDown() override
    {
        if (app.process.state() != QProcess::NotRunning) {
            app.process.terminate();
            if (!app.process.waitForFinished(3000))
                app.stop();
        }
        if (!IsSkipped())
            setEnabled(true);
    }

    static QString busCall(const QStringList& arguments)
    {
        QProcess send;
        send.start(QStringLiteral("dbus-send"),
            QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply")} + arguments);
        send.waitForFinished(5000);
        return QString::fromUtf8(send.readAllStandardOutput());
    }

    static bool isEnabled()
    {
        return busCall({QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                           QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                           QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled")})
            .contains(QStringLiteral("boolean true"));
    }

    static void setEnabled(bool on)
    {
        busCall({QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties.Set"), QStringLiteral("string:org.a11y.Status"),
            QStringLiteral("string:IsEnabled"),
            QStringLiteral("variant:boolean:") + (on ? QStringLiteral("true") : QStringLiteral("false"))});
    }

    std::vector<AccessibleNode> window() const { return reader->showingIn(windowName); }

    // Waits until the window holds a node named `name`, and returns that node.
    std::optional<AccessibleNode> waitForNode(const QString& role, const QString& name, int timeoutMs = 10000)
    {
        std::optional<AccessibleNode> found;
        waitFor(
            [&] { return (found = findNode(window(), role, name)).has_value(); }, "a node of the window", timeoutMs);
        return found;
    }

    void checkFaults(const char* state)
    {
        SCOPED_TRACE(state);
        const std::vector<AccessibleNode> nodes = window();
        ASSERT_FALSE(nodes.empty());
        EXPECT_EQ(readerFaults(nodes).join(u'\n').toStdString(), std::string()) << describeTree(nodes).toStdString();
    }

    // The nodes that carry `text` in their name as a mere part of the layout (a filler or a panel),
    // which a reader skips or reads as no text.
    QString unnamedPartsSaying(const QString& text) const
    {
        QStringList found;
        for (const AccessibleNode& node : window())
            if (node.name.contains(text)
                && (node.role == QLatin1String("filler") || node.role == QLatin1String("panel")))
                found << node.label();
        return found.join(u',');
    }

    void screenshot(const QString& name)
    {
        const QString folder = QDir::tempPath() + QStringLiteral("/gloamer-onboarding-shots");
        QDir().mkpath(folder);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(folder + u'/' + name + QStringLiteral(".png"));
    }

    QString binary;
    QTemporaryDir home;
    ClientProcess app;
    std::unique_ptr<AccessibleApp> reader;
};

// The all-set page comes while the reader walks the window: the window's scroll bar comes or goes
// between the reader counting the children and asking for them, and the program must live through it.
TEST_F(OnboardingReaderAppTest, EachPageNamesItsControlsAndTheAllSetPageDropsTheAllowLine)
{
    const QString trustName
        = QStringLiteral("Nothing you copy ever leaves this computer. No account. Never reads password fields.");
    ASSERT_TRUE(waitFor([&] { return reader->found(); }, "the program on the reader's bus", 15000));
    std::optional<AccessibleNode> trust = waitForNode(QString(), trustName, 15000);
    ASSERT_TRUE(trust) << describeTree(reader->showing()).toStdString();
    ASSERT_TRUE(findNode(window(), QStringLiteral("heading"), QStringLiteral("One keystroke fills the form")))
        << describeTree(window()).toStdString();
    EXPECT_EQ(window().front().role, QStringLiteral("frame"));
    checkFaults("the explanation");
    // The status under the button is a line of text to a reader, not a part of the layout.
    EXPECT_EQ(unnamedPartsSaying(QStringLiteral("Waiting for permission")).toStdString(), "")
        << describeTree(window()).toStdString();

    // The details, through the card itself, as a button.
    EXPECT_EQ(trust->role, QStringLiteral("push button"));
    ASSERT_TRUE(AccessibleApp::press(*trust));
    ASSERT_TRUE(waitFor(
        [&] {
            const auto now = findNode(window(), QString(), trustName);
            return now && now->description == QLatin1String("Hide the details");
        },
        "the details shown"));
    checkFaults("the explanation with its details");

    const auto allow = findNode(window(), QStringLiteral("push button"), QStringLiteral("Allow Accessibility..."));
    ASSERT_TRUE(allow) << describeTree(window()).toStdString();
    ASSERT_TRUE(AccessibleApp::press(*allow));
    ASSERT_TRUE(waitFor([&] { return isEnabled(); }, "the switch on", 5000));
    ASSERT_TRUE(waitForNode(QString(), QStringLiteral("You're all set")))
        << describeTree(window()).toStdString()
        << (app.process.state() == QProcess::NotRunning ? "the program ended" : "");
    // The page's last change (its button) comes with the title; the picture is taken once it reads
    // the same twice running.
    QString before;
    waitFor(
        [&] {
            const QString now = describeTree(window());
            const bool same = now == before;
            before = now;
            return same;
        },
        "the page settled", 3000);
    screenshot(QStringLiteral("reader-all-set"));
    checkFaults("all set");
    for (const AccessibleNode& node : window())
        EXPECT_FALSE(node.name.contains(QLatin1String("Allow switches on"))) << node.label().toStdString();
    EXPECT_EQ(unnamedPartsSaying(QStringLiteral("Allowed")).toStdString(), "") << describeTree(window()).toStdString();
    // The line that says what to try names the keys drawn beside it.
    const auto tryIt = findNode(window(), QStringLiteral("label"), QStringLiteral("Try it:"), true);
    ASSERT_TRUE(tryIt) << describeTree(window()).toStdString();
    EXPECT_FALSE(tryIt->name.trimmed().endsWith(QLatin1String("press"))) << tryIt->name.toStdString();
}

} // namespace
} // namespace gloamer::test
