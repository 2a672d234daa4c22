#include "CaptureHarness.h"

#include "rules/PasswordManagers.h"

#include <QDirIterator>
#include <QUuid>

#include <algorithm>

namespace gloamer::test {
namespace {

// Revelation's desktop entry and the id its windows announce.
constexpr const char* revelationId = "info.olasagasti.revelation";

// The real program beside Revelation, a password manager of Debian's archive that the program's own
// list does not name: only its desktop entry ("Password Manager") tells what it is. An ordinary program
// stands ready for the copy made after it.
class PasswordManagerAppTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GLOAMER_NEEDS_PROGRAMS("revelation", "xdotool", "xclip");
        // xdotool types each key in one process; on a loaded machine it may be held up between a press
        // and its release long enough for the server to repeat the key into the password.
        setKeyAutoRepeat(false);
        launch(home.path() + QStringLiteral("/run"));
        if (HasFatalFailure())
            return;

        ASSERT_TRUE(other.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
        ASSERT_TRUE(other.waitForLine(QStringLiteral("ready"), 20000));
        otherWindow = visibleWindows(other.process.processId()).value(0);
        ASSERT_FALSE(otherWindow.isEmpty());

        // Revelation in a home of its own, its settings in memory: no file of the user's is opened at
        // its start.
        const QString revelationHome = home.path() + QStringLiteral("/revelation");
        QDir().mkpath(revelationHome);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), revelationHome);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), revelationHome + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), revelationHome + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), revelationHome + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        revelation.setProcessEnvironment(environment);
        revelation.setProcessChannelMode(QProcess::ForwardedChannels);
        revelation.start(QStringLiteral("revelation"), {});
        ASSERT_TRUE(revelation.waitForStarted(10000));
        ASSERT_TRUE(waitFor(
            [&] {
                mainWindow = visibleWindows(revelation.processId()).value(0);
                return !mainWindow.isEmpty() || revelation.state() == QProcess::NotRunning;
            },
            "Revelation's window", 60000));
        ASSERT_EQ(revelation.state(), QProcess::Running)
            << "Revelation ended at its start (another one running on this session bus takes its place)";
    }

    void TearDown() override
    {
        if (revelation.state() != QProcess::NotRunning) {
            revelation.terminate();
            if (!revelation.waitForFinished(5000)) {
                revelation.kill();
                revelation.waitForFinished(5000);
            }
        }
        other.stop();
        ProgramFixture::TearDown();
        setKeyAutoRepeat(true);
    }

    // Gives `window` the keyboard, as a click on it would, and waits until it has it.
    static testing::AssertionResult focus(const QString& window, const char* what)
    {
        return waitFor(
            [&] {
                if (xdotool({"getwindowfocus"}) == window)
                    return true;
                xdotool({"windowfocus", "--sync", window});
                return false;
            },
            what, 20000);
    }

    // Types or presses through xdotool, given the time a loaded machine takes to send each key.
    static testing::AssertionResult send(const QStringList& arguments)
    {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), arguments);
        if (xdotool.waitForFinished(60000) && xdotool.exitCode() == 0)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "xdotool " << arguments.join(u' ').toStdString() << " failed";
    }

    static QString clipboardText()
    {
        QProcess xclip;
        xclip.start(
            QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
        if (!xclip.waitForFinished(10000))
            xclip.kill();
        return QString::fromUtf8(xclip.readAllStandardOutput());
    }

    // The files of the program's own (its data and settings) that hold `needle`.
    QStringList programFilesContaining(const QByteArray& needle) const
    {
        QStringList hits;
        for (const QString& folder : {home.path() + QStringLiteral("/data"), home.path() + QStringLiteral("/config")}) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                    hits << file.fileName();
            }
        }
        return hits;
    }

    ClientProcess other;
    QString otherWindow;
    QProcess revelation;
    QString mainWindow;
};

// The user adds an entry to Revelation and takes its password with Revelation's own Copy Password
// (Ctrl+Shift+C), Revelation in front; then copies a line in another program. The password reaches no
// file of the program's, the other program's copy is kept.
TEST_F(PasswordManagerAppTest, RevelationsCopiedPasswordIsKeptNowhereWhileTheNextCopyIs)
{
    // What this test holds up: a manager known by its desktop entry alone.
    for (const PasswordManagerIds& manager : linuxPasswordManagers())
        ASSERT_FALSE(
            manager.ids.contains(QLatin1String(revelationId)) || manager.ids.contains(QStringLiteral("revelation")))
            << "Revelation is on the program's list; drive a password manager the list leaves out";

    // A passphrase of words: a value shaped like a password is kept off the disk whatever its source,
    // this one is written there unless its source is ignored.
    const QString password = QStringLiteral("orchard lantern ") + QUuid::createUuid().toString(QUuid::Id128).left(8);

    ASSERT_TRUE(focus(mainWindow, "Revelation's window holding the keyboard"));
    // Add Entry, by its key. Its dialog opens with the keyboard on Name; Password is six stops further
    // (Description, Type, Hostname, Username and its list's button). Return on Name adds the entry.
    ASSERT_TRUE(send({"key", "ctrl+Insert"}));
    QString dialogWindow;
    ASSERT_TRUE(waitFor(
        [&] {
            const QStringList windows = visibleWindows(revelation.processId());
            const auto found
                = std::find_if(windows.cbegin(), windows.cend(), [&](const QString& id) { return id != mainWindow; });
            dialogWindow = found == windows.cend() ? QString() : *found;
            return !dialogWindow.isEmpty();
        },
        "Revelation's Add Entry dialog", 30000));
    ASSERT_TRUE(focus(dialogWindow, "Revelation's dialog holding the keyboard"));
    ASSERT_TRUE(send({"type", "--delay", "20", "Mail server"}));
    ASSERT_TRUE(send({"key", "--delay", "20", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab"}));
    ASSERT_TRUE(send({"type", "--delay", "20", password}));
    ASSERT_TRUE(send({"key", "--delay", "20", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab",
        "shift+Tab", "Return"}));
    ASSERT_TRUE(waitFor([&] { return visibleWindows(revelation.processId()) == QStringList{mainWindow}; },
        "the dialog closed with the entry added", 20000));

    // The new entry is selected: Copy Password takes its password.
    ASSERT_TRUE(focus(mainWindow, "Revelation's window holding the keyboard again"));
    ASSERT_TRUE(send({"key", "ctrl+shift+c"}));
    ASSERT_TRUE(waitFor([&] { return clipboardText() == password; }, "the password on the clipboard", 20000))
        << "the clipboard holds: " << clipboardText().toStdString();

    // Right after, an ordinary program's copy, made in its window.
    ASSERT_TRUE(focus(otherWindow, "the other program holding the keyboard"));
    const QString after = QStringLiteral("after the password ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(send({"type", "--delay", "20", after}));
    ASSERT_TRUE(other.waitForLine(QStringLiteral("text:") + after, 20000));
    ASSERT_TRUE(send({"key", "ctrl+a"}));
    ASSERT_TRUE(send({"key", "ctrl+c"}));
    std::optional<QJsonObject> kept;
    ASSERT_TRUE(
        waitFor([&] { return (kept = record(after)).has_value(); }, "the other program's copy in the history", 20000));
    EXPECT_NE(kept->value(QStringLiteral("sourceBundleID")).toString(), QLatin1String(revelationId));

    EXPECT_FALSE(record(password).has_value());
    EXPECT_EQ(programFilesContaining(password.toUtf8()), QStringList{});
}

} // namespace
} // namespace gloamer::test
