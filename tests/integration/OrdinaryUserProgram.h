#pragma once

#include "CaptureHarness.h"

#include "support/NeededPrograms.h"

#include <QTemporaryDir>
#include <QUuid>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gloamer::test {

// The real program (GLOAMER_BINARY) run as an ordinary user in a home of its own, and xclip copying to
// it. Root's files under /proc are root's whether or not a process is dumpable, and root may look into
// any process, so when the tests run as root the program runs as the session's browser user.
class OrdinaryUserProgram : public testing::Test {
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
        home = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/user.XXXXXX"));
        ASSERT_TRUE(home->isValid());
        ASSERT_NO_FATAL_FAILURE(makeUsersFolder(home->path()));
        ASSERT_NO_FATAL_FAILURE(makeUsersFolder(runtime()));
    }

    void TearDown() override
    {
        clipOwner.stop();
        app.stop();
    }

    QString runtime() const { return home->path() + QStringLiteral("/run"); }

    // A folder of the user's, private to it.
    void makeUsersFolder(const QString& dir) const
    {
        ASSERT_TRUE(QDir().mkpath(dir)) << dir.toStdString();
        ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), uid, gid), 0) << dir.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0700), 0) << dir.toStdString();
    }

    // The environment of a program of the user's in the scratch home.
    QProcessEnvironment userEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home->path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home->path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home->path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        return environment;
    }

    // The command line that runs `program` as the user: setpriv execs it, so the process keeps its id.
    QStringList asUser(const QString& program, const QStringList& arguments) const
    {
        if (user.isEmpty())
            return QStringList{program} + arguments;
        return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=") + user,
                   QStringLiteral("--regid=") + user, QStringLiteral("--init-groups"), program}
            + arguments;
    }

    bool start(ClientProcess& process, const QProcessEnvironment& environment)
    {
        process.process.setProcessEnvironment(environment);
        const QStringList command = asUser(binary, {});
        return process.start(command.first(), command.mid(1));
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

    // Whether the program's files under /proc are root's, as a non-dumpable process's are.
    testing::AssertionResult notDumpable(std::initializer_list<const char*> files = {"mem", "environ", "maps", "status"}) const
    {
        const QString proc = QStringLiteral("/proc/%1/").arg(app.process.processId());
        for (const char* file : files) {
            struct stat info { };
            if (::lstat(QFile::encodeName(proc + QLatin1String(file)).constData(), &info) != 0)
                return testing::AssertionFailure() << "no " << proc.toStdString() << file;
            if (info.st_uid != 0)
                return testing::AssertionFailure()
                    << "/proc/<pid>/" << file << " belongs to the program's user: it is dumpable";
        }
        return testing::AssertionSuccess();
    }

    QString binary;
    QString user;
    uid_t uid = 0;
    gid_t gid = 0;
    std::unique_ptr<QTemporaryDir> home;
    ClientProcess app;
    ClientProcess clipOwner;
};

} // namespace gloamer::test
