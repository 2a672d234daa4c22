// The X server going away at each stage of the program's life, held by a probe that uses the
// program's own display-loss handling on a display of the test's own: the end work (the program's
// save) runs while the event loop runs, and never once the loop has returned, when what it reaches is
// being destroyed (a session manager sends SIGTERM to the program and to the X server at once).

#include "ScratchDisplay.h"
#include "support/NeededPrograms.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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

    void startProbe(const ScratchDisplay& display, const char* mode)
    {
        out.clear();
        probe.setProcessEnvironment(display.environment(QProcessEnvironment::systemEnvironment()));
        probe.setProcessChannelMode(QProcess::SeparateChannels);
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/display_loss_probe"), {mode});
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

} // namespace
} // namespace gloamer::test
