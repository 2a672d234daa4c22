// The real program holds likely secrets in memory only, so it runs non-dumpable: a crash writes no core
// dump, and the kernel hands its files under /proc/<pid> (memory, maps, environment) to root, out of
// the reach of the user's other processes. While a process is dumpable those files are its own user's,
// so the program runs as an ordinary user here: the session's browser user when the tests run as root.
#include "CaptureHarness.h"

#include "support/NeededPrograms.h"

#include <QTemporaryDir>
#include <QUuid>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gloamer::test {
namespace {

class CoreDumpAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        binary = qEnvironmentVariable("GLOAMER_BINARY");
        if (binary.isEmpty())
            GTEST_SKIP() << "GLOAMER_BINARY names no program";
        GLOAMER_NEEDS_PROGRAMS("xclip", "setpriv");
        uid = ::geteuid();
        gid = ::getegid();
        QString parent = QDir::tempPath();
        if (uid == 0) {
            // Root's own files are root's whether or not the process is dumpable.
            user = qEnvironmentVariable("GLOAMER_BROWSER_USER");
            parent = qEnvironmentVariable("GLOAMER_BROWSER_RUNTIME_DIR");
            const passwd* entry = user.isEmpty() ? nullptr : ::getpwnam(user.toLocal8Bit().constData());
            if (!entry || parent.isEmpty()) {
                if (inContinuousIntegration())
                    GTEST_FAIL() << "run as root, this needs the session's ordinary user (scripts/test makes it)";
                GTEST_SKIP() << "run as root, this needs the session's ordinary user (scripts/test makes it)";
            }
            uid = entry->pw_uid;
            gid = entry->pw_gid;
        }
        home = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/dumpable.XXXXXX"));
        ASSERT_TRUE(home->isValid());
        ASSERT_TRUE(QDir().mkpath(runtime()));
        for (const QString& dir : {home->path(), runtime()}) {
            ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), uid, gid), 0) << dir.toStdString();
            ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0700), 0) << dir.toStdString();
        }
    }

    void TearDown() override
    {
        clipOwner.stop();
        app.stop();
    }

    QString runtime() const { return home->path() + QStringLiteral("/run"); }

    // Starts the program as the ordinary user: setpriv execs it, so the process keeps its id.
    bool start(ClientProcess& process)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home->path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home->path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home->path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        process.process.setProcessEnvironment(environment);
        if (user.isEmpty())
            return process.start(binary, {});
        return process.start(QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=") + user, QStringLiteral("--regid=") + user, QStringLiteral("--init-groups"),
                binary});
    }

    bool holds(const QString& text) const
    {
        QFile file(home->path() + QStringLiteral("/data/Gloamer/history.json"));
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8());
    }

    // Once a copy is in its history, the program has long passed the start of `main`.
    testing::AssertionResult capturesACopy()
    {
        return waitFor(
            [&] {
                const QString probe = QStringLiteral("probe ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
                clipOwner.stop();
                if (!clipOwner.start(QStringLiteral("xclip"),
                        {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet"),
                            QStringLiteral("-i")}))
                    return false;
                clipOwner.process.write(probe.toUtf8());
                clipOwner.process.waitForBytesWritten(5000);
                clipOwner.process.closeWriteChannel();
                return bool(waitFor([&] { return holds(probe); }, "the probe in the history", 1000));
            },
            "the program capturing a copy", 20000);
    }

    QString binary;
    QString user;
    uid_t uid = 0;
    gid_t gid = 0;
    std::unique_ptr<QTemporaryDir> home;
    ClientProcess app;
    ClientProcess clipOwner;
};

TEST_F(CoreDumpAppTest, TheRunningProgramIsNotDumpableAndStillAnswersASecondStart)
{
    ASSERT_TRUE(start(app));
    ASSERT_TRUE(capturesACopy());
    const QString proc = QStringLiteral("/proc/%1/").arg(app.process.processId());

    QFile status(proc + QStringLiteral("status"));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    const QByteArray uidLine = QByteArray("Uid:\t") + QByteArray::number(uid) + '\t';
    ASSERT_TRUE(status.readAll().contains(uidLine)) << "the program runs as uid " << uid;
    for (const char* file : {"mem", "environ", "maps", "status"}) {
        struct stat info { };
        ASSERT_EQ(::stat(QFile::encodeName(proc + QLatin1String(file)).constData(), &info), 0) << file;
        EXPECT_EQ(info.st_uid, 0u) << "/proc/<pid>/" << file << " belongs to the program's user: it is dumpable";
    }

    // The single-instance rendezvous still answers: a second start hands over and ends at once.
    ClientProcess second;
    ASSERT_TRUE(start(second));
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
