// The real program started twice on one data folder: by one user on two X displays (a local login and a
// remote or nested one), and twice at the same moment on one display. Only one may write the folder;
// every copy it took must stay on disk, and a start that does not run must say why.
#include "CaptureHarness.h"
#include "ScratchDisplay.h"
#include "core/DataFolderLock.h"
#include "platform/DisplayName.h"
#include "support/NeededPrograms.h"

#include <QDirIterator>
#include <QStandardPaths>

namespace gloamer::test {
namespace {

const QString kRefusal = QStringLiteral("Gloamer is already running for this data folder");

class OneWriterAppTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped())
            return;
        GLOAMER_NEEDS_PROGRAMS("Xvfb", "xdotool", "xclip");
    }

    void TearDown() override
    {
        secondOwner.stop();
        for (ClientProcess* other : {&second, &third}) {
            if (other->process.state() != QProcess::NotRunning) {
                other->process.terminate();
                if (!other->process.waitForFinished(3000))
                    other->stop();
            }
        }
        ProgramFixture::TearDown();
    }

    // The environment `launch` gives the program: the same user, so the same data, settings and
    // runtime folders.
    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        return environment;
    }

    QString runtime() const { return home.path() + QStringLiteral("/run"); }

    // Copies text on the second display, as xclip there.
    void copyOnSecondDisplay(const QString& text)
    {
        secondOwner.stop();
        secondOwner.process.setProcessEnvironment(display.environment(QProcessEnvironment::systemEnvironment()));
        ASSERT_TRUE(secondOwner.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-quiet", "-i"}));
        secondOwner.process.write(text.toUtf8());
        ASSERT_TRUE(secondOwner.process.waitForBytesWritten(5000));
        secondOwner.process.closeWriteChannel();
    }

    // Every file and folder in the data folder, with its size and time of change.
    QStringList dataFolderState() const
    {
        QStringList state;
        QDirIterator it(dataDir(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info = it.nextFileInfo();
            state << QStringLiteral("%1 %2 %3")
                         .arg(info.filePath())
                         .arg(info.size())
                         .arg(info.metadataChangeTime().toMSecsSinceEpoch());
        }
        state.sort();
        return state;
    }

    // Starts the program on the second display and waits until it runs (its copies reach the history)
    // or refuses (a window of its own there).
    void startOnSecondDisplay(bool& refused)
    {
        second.process.setProcessEnvironment(display.environment(programEnvironment()));
        ASSERT_TRUE(second.start(qEnvironmentVariable("GLOAMER_BINARY"), {}));
        refused = false;
        ASSERT_TRUE(waitFor(
            [&] {
                if (second.process.state() == QProcess::NotRunning)
                    return true;
                if (!display.visibleWindows(second.process.processId()).isEmpty()) {
                    refused = true;
                    return true;
                }
                const QString probe = QStringLiteral("second display probe ") + QUuid::createUuid().toString();
                copyOnSecondDisplay(probe);
                return bool(waitFor([&] { return record(probe).has_value(); }, "the probe in the history", 1000));
            },
            "the second start to run or to refuse", 30000));
    }

    ScratchDisplay display;
    ClientProcess second;
    ClientProcess third;
    ClientProcess secondOwner;
};

// Five copies on each display, both programs quit: every copy is on disk, or the second start said why
// it did not run, in a message box on its own display as well as on standard error, and left the data
// folder as it found it.
TEST_F(OneWriterAppTest, ASecondDisplayOnTheSameDataFolderLosesNoCopy)
{
    ASSERT_NO_FATAL_FAILURE(launch(runtime()));
    ASSERT_TRUE(display.start());
    const QStringList before = dataFolderState();

    bool refused = false;
    ASSERT_NO_FATAL_FAILURE(startOnSecondDisplay(refused));

    if (refused) {
        const QString window = display.visibleWindows(second.process.processId()).value(0);
        const QString text = QString::fromUtf8(second.process.readAllStandardError());
        EXPECT_TRUE(text.contains(kRefusal)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("on another display"))) << text.toStdString();
        EXPECT_TRUE(text.contains(dataDir())) << text.toStdString();
        EXPECT_EQ(display.xdotool({"getwindowname", window}), QStringLiteral("Gloamer"));
        // The user reads it and presses Return for OK; the program ends there.
        display.xdotool({"windowfocus", "--sync", window});
        display.xdotool({"key", "Return"});
        ASSERT_TRUE(second.process.waitForFinished(10000));
        EXPECT_EQ(second.process.exitCode(), 1);
        EXPECT_EQ(dataFolderState(), before) << "the refused start touched the data folder";
    }

    QStringList firstCopies;
    QStringList secondCopies;
    for (int i = 0; i < 5; ++i) {
        firstCopies << QStringLiteral("first display copy %1 %2").arg(i).arg(QUuid::createUuid().toString());
        ASSERT_NO_FATAL_FAILURE(copyText(firstCopies.last()));
        ASSERT_TRUE(waitFor([&] { return record(firstCopies.last()).has_value(); }, "the copy on disk", 10000));
    }
    for (int i = 0; i < 5; ++i) {
        secondCopies << QStringLiteral("second display copy %1 %2").arg(i).arg(QUuid::createUuid().toString());
        ASSERT_NO_FATAL_FAILURE(copyOnSecondDisplay(secondCopies.last()));
        if (!refused)
            waitFor([&] { return record(secondCopies.last()).has_value(); }, "the copy on disk", 10000);
    }

    for (ClientProcess* program : {&app, &second}) {
        if (program->process.state() == QProcess::NotRunning)
            continue;
        program->process.terminate();
        ASSERT_TRUE(program->process.waitForFinished(10000));
    }
    for (const QString& copy : std::as_const(firstCopies))
        EXPECT_TRUE(record(copy).has_value()) << "lost: " << copy.toStdString();
    for (const QString& copy : std::as_const(secondCopies))
        EXPECT_TRUE(refused || record(copy).has_value()) << "lost: " << copy.toStdString();
}

// A logout or `kill` while the refusal is still on screen ends that start, as it ends a running one,
// and the data folder is left as it was.
TEST_F(OneWriterAppTest, ARefusedStartEndsOnALogoutWhileItsMessageIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(launch(runtime()));
    ASSERT_TRUE(display.start());
    const QStringList before = dataFolderState();
    bool refused = false;
    ASSERT_NO_FATAL_FAILURE(startOnSecondDisplay(refused));
    ASSERT_TRUE(refused) << "the second display's start was not refused";

    second.process.terminate();
    ASSERT_TRUE(second.process.waitForFinished(10000)) << "the refused start ignored SIGTERM";
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 1);
    EXPECT_EQ(dataFolderState(), before) << "the refused start touched the data folder";
}

// A lock taken on this display under another spelling of it (":0" by an older Gloamer, ":0.0" by a
// session manager) names no other display, also to a start that cannot reach the running one to hand
// over to it: that start says Gloamer is already running, and leaves the data folder as it was.
TEST_F(OneWriterAppTest, TheSameDisplaySpelledAnotherWayIsNoOtherDisplay)
{
    const QString display = DisplayName::canonical(qEnvironmentVariable("DISPLAY"));
    const std::pair<QString, QString> spellings[]
        = {{display, display + QStringLiteral(".0")}, {display + QStringLiteral(".0"), display}};
    for (const auto& [holder, starter] : spellings) {
        SCOPED_TRACE(qPrintable(holder + QStringLiteral(" holds, ") + starter + QStringLiteral(" starts")));
        // The running one holds the lock, naming its display; it listens nowhere this start looks.
        const DataFolderLock running(dataDir(), holder);
        ASSERT_EQ(running.state(), DataFolderLock::State::taken) << running.error().toStdString();
        const QStringList before = dataFolderState();
        ClientProcess start;
        QProcessEnvironment environment = programEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), starter);
        start.process.setProcessEnvironment(environment);
        ASSERT_TRUE(start.start(qEnvironmentVariable("GLOAMER_BINARY"), {}));
        QString text;
        ASSERT_TRUE(waitFor(
            [&] {
                text += QString::fromUtf8(start.process.readAllStandardError());
                return text.contains(kRefusal) || start.process.state() == QProcess::NotRunning;
            },
            "the start to refuse", 30000));
        EXPECT_TRUE(text.contains(kRefusal)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("another display"))) << text.toStdString();
        start.process.terminate();
        ASSERT_TRUE(start.process.waitForFinished(10000));
        EXPECT_EQ(start.process.exitCode(), 1);
        EXPECT_EQ(dataFolderState(), before) << "the refused start touched the data folder";
    }
}

// Two launches at the same moment on one display: one runs and takes copies, the other hands over to
// it and ends.
TEST_F(OneWriterAppTest, TwoLaunchesAtOnceOnOneDisplayLeaveOneRunning)
{
    QDir().mkpath(runtime());
    QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (ClientProcess* program : {&second, &third})
        program->process.setProcessEnvironment(programEnvironment());
    second.process.start(qEnvironmentVariable("GLOAMER_BINARY"), {});
    third.process.start(qEnvironmentVariable("GLOAMER_BINARY"), {});
    ASSERT_TRUE(second.process.waitForStarted(5000) && third.process.waitForStarted(5000));

    const auto ended = [&] {
        return int(second.process.state() == QProcess::NotRunning) + int(third.process.state() == QProcess::NotRunning);
    };
    ASSERT_TRUE(waitFor([&] { return ended() > 0; }, "one of the two launches to end", 30000));
    ASSERT_EQ(ended(), 1) << "neither launch runs";
    ClientProcess& loser = second.process.state() == QProcess::NotRunning ? second : third;
    ClientProcess& winner = &loser == &second ? third : second;
    EXPECT_EQ(loser.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(loser.process.exitCode(), 0) << loser.process.readAllStandardError().toStdString();

    const QString copy = QStringLiteral("copy after two launches ") + QUuid::createUuid().toString();
    ASSERT_TRUE(waitFor(
        [&] {
            copyText(copy);
            return bool(waitFor([&] { return record(copy).has_value(); }, "the copy in the history", 1000));
        },
        "the running one capturing a copy", 20000));
    EXPECT_EQ(winner.process.state(), QProcess::Running);
}

} // namespace
} // namespace gloamer::test
