// The real program holds likely secrets in memory only, so it runs non-dumpable: a crash writes no core
// dump, and the kernel hands its files under /proc/<pid> (memory, maps, environment) to root, out of
// the reach of the user's other processes. While a process is dumpable those files are its own user's,
// so the program runs as an ordinary user here: the session's browser user when the tests run as root.
#include "OrdinaryUserProgram.h"

namespace gloamer::test {
namespace {

using CoreDumpAppTest = OrdinaryUserProgram;

TEST_F(CoreDumpAppTest, TheRunningProgramIsNotDumpableAndStillAnswersASecondStart)
{
    ASSERT_TRUE(start(app, userEnvironment()));
    ASSERT_TRUE(capturesACopy());

    QFile status(QStringLiteral("/proc/%1/status").arg(app.process.processId()));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    const QByteArray uidLine = QByteArray("Uid:\t") + QByteArray::number(uid) + '\t';
    ASSERT_TRUE(status.readAll().contains(uidLine)) << "the program runs as uid " << uid;
    EXPECT_TRUE(notDumpable());
    // A core handed to a handler (systemd-coredump, apport), which no core size limit binds, would
    // hold none of its memory.
    QFile filter(QStringLiteral("/proc/%1/coredump_filter").arg(app.process.processId()));
    ASSERT_TRUE(filter.open(QIODevice::ReadOnly));
    EXPECT_EQ(filter.readAll().trimmed().toUInt(nullptr, 16), 0u) << "memory mappings are kept in a core";

    // The single-instance rendezvous still answers: a second start hands over and ends at once.
    ClientProcess second;
    ASSERT_TRUE(start(second, userEnvironment()));
    ASSERT_TRUE(second.process.waitForFinished(15000));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0) << second.process.readAllStandardError().toStdString();
    EXPECT_EQ(app.process.state(), QProcess::Running);

    // Asked to end, it exits cleanly: in a sanitized build that includes the leak check, which attaches to
    // the process's threads from outside and must still be let in.
    app.process.terminate();
    ASSERT_TRUE(app.process.waitForFinished(20000));
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process.exitCode(), 0) << app.process.readAllStandardError().toStdString();
}

} // namespace
} // namespace gloamer::test
