// The X server going away at each stage of the program's life, held by a probe that uses the
// program's own display-loss handling on a display of the test's own: the end work (the program's
// save) runs while the event loop runs, and never once the loop has returned, when what it reaches is
// being destroyed (a session manager sends SIGTERM to the program and to the X server at once).

#include "BreakableDisplay.h"
#include "ScratchDisplay.h"
#include "support/NeededPrograms.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace gloamer::test {
namespace {

class DisplayLossTest : public testing::Test {
protected:
    void SetUp() override { GLOAMER_NEEDS_PROGRAMS("Xvfb"); }

    void TearDown() override
    {
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished(3000);
        }
    }

    void startProbe(const ScratchDisplay& display, const char* mode, const QStringList& more = {})
    {
        startProbe(display.name, mode, more);
    }

    void startProbe(const QString& display, const char* mode, const QStringList& more = {})
    {
        out.clear();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        probe.setProcessEnvironment(environment);
        probe.setProcessChannelMode(QProcess::SeparateChannels);
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/display_loss_probe"), QStringList{QString::fromLatin1(mode)} + more);
        ASSERT_TRUE(probe.waitForStarted(5000));
    }

    testing::AssertionResult said(const QByteArray& line)
    {
        return waitFor(
            [&] {
                out += probe.readAllStandardOutput();
                return out.split('\n').contains(line);
            },
            line.constData(), 20000);
    }

    testing::AssertionResult ended()
    {
        const auto done = waitFor([&] { return probe.state() == QProcess::NotRunning; }, "the probe ended", 20000);
        out += probe.readAllStandardOutput();
        return done;
    }

    QProcess probe;
    QByteArray out;
};

TEST_F(DisplayLossTest, WhileTheLoopRunsTheEndWorkRuns)
{
    ScratchDisplay display;
    ASSERT_TRUE(display.start());
    startProbe(display, "in-loop");
    ASSERT_TRUE(said("ready"));
    ASSERT_TRUE(display.end());
    ASSERT_TRUE(ended());
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.split('\n').contains("end ran")) << out.toStdString();
}

// Once the loop has returned the quit road has saved, and the end work would run through objects being
// destroyed: the process ends at once, also when a reader thread meets the loss while the main thread
// waits for it (before, it waited out a 10 s grace).
TEST_F(DisplayLossTest, AfterTheLoopReturnedItEndsAtOnceWithoutTheEndWork)
{
    for (const char* mode : {"after-loop", "thread-after"}) {
        SCOPED_TRACE(mode);
        ScratchDisplay display;
        ASSERT_TRUE(display.start());
        startProbe(display, mode);
        ASSERT_TRUE(said("loop returned"));
        ASSERT_TRUE(said("saved on quit"));
        ASSERT_TRUE(display.end());
        QElapsedTimer sinceTheGo;
        sinceTheGo.start();
        probe.write("go\n");
        ASSERT_TRUE(ended());
        EXPECT_LT(sinceTheGo.elapsed(), 8000) << "the probe waited out the grace meant for a busy main thread";
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0) << out.toStdString();
        EXPECT_FALSE(out.split('\n').contains("end ran")) << out.toStdString();
    }
}

// A request can meet a connection the server has closed before any read has told of the loss. The
// write fails and the loss is handled as any other; the broken pipe's signal used to kill the process
// with nothing written.
TEST_F(DisplayLossTest, ARequestMeetingAClosedConnectionEndsThroughTheEndWork)
{
    if (qEnvironmentVariable("DISPLAY").isEmpty())
        GTEST_SKIP() << "needs an X display";
    BreakableDisplay display;
    ASSERT_TRUE(display.start(qEnvironmentVariable("DISPLAY")));
    startProbe(display.name, "write-refused");
    ASSERT_TRUE(said("ready"));
    display.breakWrites();
    probe.write("go\n");
    ASSERT_TRUE(ended());
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << "killed by signal " << probe.exitCode();
    EXPECT_EQ(probe.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.split('\n').contains("end ran")) << out.toStdString();
}

// What the handling of a broken pipe changes stays in this process: a program it starts (a file
// manager, a settings tool) gets the signal's default action, so a pipeline in it ends with its reader.
// Qt's detached start resets the signal as well; this holds the two together on the road the program
// uses.
TEST_F(DisplayLossTest, AProgramItStartsKeepsTheDefaultActionForABrokenPipe)
{
    if (qEnvironmentVariable("DISPLAY").isEmpty())
        GTEST_SKIP() << "needs an X display";
    QTemporaryDir folder;
    const QString report = folder.filePath(QStringLiteral("ignored"));
    startProbe(qEnvironmentVariable("DISPLAY"), "started-program", {report});
    ASSERT_TRUE(ended());
    ASSERT_EQ(probe.exitCode(), 0) << out.toStdString();
    QByteArray line;
    ASSERT_TRUE(waitFor(
        [&] {
            QFile file(report);
            line = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
            return !line.isEmpty();
        },
        "the started program's report", 10000));
    ASSERT_TRUE(line.startsWith("SigIgn:")) << line.toStdString();
    bool parsed = false;
    const qulonglong ignored = line.mid(7).trimmed().toULongLong(&parsed, 16);
    ASSERT_TRUE(parsed) << line.toStdString();
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0ULL) << "SIGPIPE ignored in a started program";
}

} // namespace
} // namespace gloamer::test
