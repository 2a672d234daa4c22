#include "platform/linux/LiveSingleInstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/DisplayName.h"
#include "support/NeededPrograms.h"
#include "support/TestSupport.h"

using namespace gloamer;
using gloamer::test::waitFor;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("gloamer-test.sock")); }
    QTemporaryDir dir;
};

// Another local user of the machine (the session's browser user), in a process of its own: it listens
// at a socket and may hold a lock on a file, and counts the connections it was offered and the bytes
// sent to it. Only root can become another user, so without root there is none.
class Stranger {
public:
    struct Place {
        QString socket;
        QString lock; // held while the stranger runs; none when empty
        QString folder; // made (0700) by the stranger first; none when empty
        // Bound while still root, so the socket can stand in a folder the stranger may not write; it is
        // the stranger's all the same, and the stranger's process listens at it.
        bool bindFirst = false;
    };
    struct Heard {
        int connections = 0;
        int bytes = 0;
    };

    ~Stranger() { stop(); }

    // Why there is no stranger here; empty when there is one.
    static QString unavailable()
    {
        if (::geteuid() != 0)
            return QStringLiteral("only root can act as another user");
        if (qEnvironmentVariable("GLOAMER_BROWSER_USER").isEmpty())
            return QStringLiteral("no other user: scripts/test names its browser user in GLOAMER_BROWSER_USER");
        return {};
    }

    testing::AssertionResult start(const Place& place)
    {
        const passwd* account = ::getpwnam(qPrintable(qEnvironmentVariable("GLOAMER_BROWSER_USER")));
        if (!account)
            return testing::AssertionFailure()
                << "no user " << qPrintable(qEnvironmentVariable("GLOAMER_BROWSER_USER"));
        const uid_t uid = account->pw_uid;
        const gid_t gid = account->pw_gid;
        const QByteArray socketPath = QFile::encodeName(place.socket);
        const QByteArray lockPath = QFile::encodeName(place.lock);
        const QByteArray folderPath = QFile::encodeName(place.folder);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(socketPath.size()) >= sizeof(address.sun_path))
            return testing::AssertionFailure() << "socket path too long";
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        int ready[2];
        int done[2];
        int heard[2];
        // Not handed down to the programs a test starts, which would keep the stranger waiting.
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0 || ::pipe2(heard, O_CLOEXEC) != 0)
            return testing::AssertionFailure() << "no pipes";
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            ::close(heard[0]);
            // Only system calls from here: the test process has threads.
            const auto fail = [&](char step) {
                [[maybe_unused]] const ssize_t told = ::write(ready[1], &step, 1);
                ::_exit(1);
            };
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (listener < 0)
                fail('s');
            if (place.bindFirst
                && (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
                    || ::chown(socketPath.constData(), uid, gid) != 0))
                fail('b');
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                fail('u');
            if (!folderPath.isEmpty() && ::mkdir(folderPath.constData(), 0700) != 0)
                fail('d');
            if (!place.bindFirst && ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
                fail('b');
            if (::listen(listener, 16) != 0)
                fail('l');
            if (!lockPath.isEmpty()) {
                const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0644);
                if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
                    fail('f');
            }
            const char ok = 'R';
            [[maybe_unused]] const ssize_t told = ::write(ready[1], &ok, 1);
            int counts[2] = {0, 0};
            for (;;) {
                pollfd watched[2] = {{listener, POLLIN, 0}, {done[0], POLLIN, 0}};
                if (::poll(watched, 2, -1) < 0)
                    continue;
                // Every connection offered is taken before the end.
                if (watched[0].revents == 0 && watched[1].revents != 0)
                    break;
                if (watched[0].revents == 0)
                    continue;
                const int connection = ::accept(listener, nullptr, nullptr);
                if (connection < 0)
                    continue;
                ++counts[0];
                // Whatever the caller sends, until it hangs up (or a second passes).
                const timeval wait{1, 0};
                ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
                char buffer[256];
                ssize_t n;
                while ((n = ::read(connection, buffer, sizeof(buffer))) > 0)
                    counts[1] += int(n);
                ::close(connection);
            }
            [[maybe_unused]] const ssize_t reported = ::write(heard[1], counts, sizeof(counts));
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        ::close(heard[1]);
        m_done = done[1];
        m_heard = heard[0];
        char answer = 0;
        const ssize_t n = ::read(ready[0], &answer, 1);
        ::close(ready[0]);
        if (m_child < 0 || n != 1 || answer != 'R')
            return testing::AssertionFailure()
                << "the stranger could not set up (step " << answer << ") at " << qPrintable(place.socket);
        return testing::AssertionSuccess();
    }

    // Ends the stranger's process and answers what it heard.
    Heard stop()
    {
        Heard result;
        if (m_child <= 0)
            return result;
        ::close(m_done);
        int counts[2] = {0, 0};
        if (::read(m_heard, counts, sizeof(counts)) == ssize_t(sizeof(counts)))
            result = {counts[0], counts[1]};
        ::close(m_heard);
        ::waitpid(m_child, nullptr, 0);
        m_child = -1;
        return result;
    }

private:
    pid_t m_child = -1;
    int m_done = -1;
    int m_heard = -1;
};

TEST_F(SingleInstanceTest, SecondClaimForwardsAReopenToTheFirst)
{
    LiveSingleInstance first(path());
    ASSERT_EQ(first.claim(), InstanceClaim::primary);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    LiveSingleInstance second(path());
    EXPECT_EQ(second.claim(), InstanceClaim::forwarded);
    ASSERT_TRUE(reopened.wait(5000));
    EXPECT_EQ(reopened.count(), 1);

    LiveSingleInstance third(path());
    EXPECT_EQ(third.claim(), InstanceClaim::forwarded);
    ASSERT_TRUE(waitFor([&] { return reopened.count() == 2; }, "two reopen requests"));
}

TEST_F(SingleInstanceTest, SocketIsPrivateToTheUser)
{
    LiveSingleInstance first(path());
    ASSERT_EQ(first.claim(), InstanceClaim::primary);
    const auto permissions = QFile::permissions(path());
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
}

TEST_F(SingleInstanceTest, ALeftoverSocketFileOfADeadInstanceIsTakenOver)
{
    {
        QFile stale(path());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    LiveSingleInstance instance(path());
    EXPECT_EQ(instance.claim(), InstanceClaim::primary);
}

TEST_F(SingleInstanceTest, ClosingThePrimaryFreesThePlace)
{
    {
        LiveSingleInstance first(path());
        ASSERT_EQ(first.claim(), InstanceClaim::primary);
    }
    LiveSingleInstance next(path());
    EXPECT_EQ(next.claim(), InstanceClaim::primary);
}

// Launches at the same moment, as processes of their own released together: exactly one takes the
// place, and every other one finds it and hands its request over. The moment two launches meet is
// short, so it is tried over a number of rounds, each after the primary of the last one died.
TEST_F(SingleInstanceTest, LaunchesAtTheSameMomentLeaveOnePrimary)
{
    constexpr int kRounds = 8;
    constexpr int kLaunches = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        int start[2];
        int results[2];
        int done[2];
        ASSERT_EQ(::pipe(start), 0);
        ASSERT_EQ(::pipe(results), 0);
        ASSERT_EQ(::pipe(done), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kLaunches; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                char go;
                ::close(start[1]);
                ::close(done[1]);
                [[maybe_unused]] const ssize_t released = ::read(start[0], &go, 1); // ends when the parent lets go
                LiveSingleInstance instance(path());
                const char result = char('0' + int(instance.claim()));
                [[maybe_unused]] const ssize_t reported = ::write(results[1], &result, 1);
                // The primary keeps its place until every claim is in, then dies without clearing it.
                [[maybe_unused]] const ssize_t finished = ::read(done[0], &go, 1);
                ::_exit(0);
            }
            if (child > 0)
                children.push_back(child);
        }
        ::close(start[0]);
        ::close(results[1]);
        ::close(done[0]);
        ::close(start[1]); // every launch begins now
        QMap<InstanceClaim, int> counts;
        for (size_t i = 0; i < children.size(); ++i) {
            char result = 0;
            if (::read(results[0], &result, 1) == 1)
                ++counts[InstanceClaim(result - '0')];
        }
        ::close(done[1]);
        ::close(results[0]);
        for (const pid_t child : children)
            ::waitpid(child, nullptr, 0);
        ASSERT_EQ(children.size(), size_t(kLaunches));
        ASSERT_EQ(counts.value(InstanceClaim::primary), 1);
        ASSERT_EQ(counts.value(InstanceClaim::forwarded), kLaunches - 1);
    }
}

// A process of another user listening at the place is no running instance of this user: it is told
// nothing, and the launch takes the place.
TEST_F(SingleInstanceTest, AnotherUsersListenerIsNotTakenForARunningInstance)
{
    if (const QString why = Stranger::unavailable(); !why.isEmpty())
        GTEST_SKIP() << qPrintable(why);
    Stranger stranger;
    ASSERT_TRUE(stranger.start({.socket = path(), .bindFirst = true}));

    LiveSingleInstance first(path());
    EXPECT_EQ(first.claim(), InstanceClaim::primary);
    const Stranger::Heard heard = stranger.stop();
    EXPECT_EQ(heard.bytes, 0) << "the launch told another user's process it started";

    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    LiveSingleInstance second(path());
    EXPECT_EQ(second.claim(), InstanceClaim::forwarded);
    EXPECT_TRUE(reopened.wait(5000));
}

QStringList& warnings()
{
    static QStringList all;
    return all;
}

// Where no socket can be made the claim fails, and the warning says where and why.
TEST_F(SingleInstanceTest, WhereNoSocketCanBeMadeTheClaimFailsWithTheReason)
{
    struct Case {
        const char* name;
        QString path;
        const char* reason;
    };
    const Case cases[] = {
        {"folder missing", dir.filePath(QStringLiteral("missing/gloamer.sock")), "No such file or directory"},
        {"path too long", dir.filePath(QString(120, QLatin1Char('x'))), "too long"},
        // Anyone could stand in for an instance there, or hold the turn for good: the shared temporary
        // folder is such a one.
        {"folder open to others", dir.filePath(QStringLiteral("shared/gloamer.sock")), "not private"},
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shared")));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("shared"))).constData(), 01777), 0);
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtWarningMsg)
                warnings().append(message);
        });
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        warnings().clear();
        LiveSingleInstance instance(tc.path);
        EXPECT_EQ(instance.claim(), InstanceClaim::failed);
        ASSERT_EQ(warnings().size(), 1);
        EXPECT_TRUE(warnings().first().contains(QStringLiteral("cannot listen at"))) << warnings().first().toStdString();
        EXPECT_TRUE(warnings().first().contains(QLatin1String(tc.reason))) << warnings().first().toStdString();
    }
    qInstallMessageHandler(previous);
}

struct MessageCase {
    const char* name;
    QByteArray bytes;
};

class SingleInstanceMessageTest : public SingleInstanceTest, public ::testing::WithParamInterface<MessageCase> { };

TEST_P(SingleInstanceMessageTest, AnythingButTheReopenRequestIsIgnored)
{
    LiveSingleInstance first(path());
    ASSERT_EQ(first.claim(), InstanceClaim::primary);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    QLocalSocket client;
    client.connectToServer(path());
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write(GetParam().bytes);
    ASSERT_TRUE(client.waitForBytesWritten(5000));
    // The instance hangs up once it has judged the message.
    ASSERT_TRUE(
        waitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }, "the instance to drop the client"));
    EXPECT_EQ(reopened.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Messages, SingleInstanceMessageTest,
    ::testing::Values(MessageCase{"otherWord", "quit\n"}, MessageCase{"reopenWithTail", "reopen please\n"},
        MessageCase{"oversized", QByteArray(4096, 'x')}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// A later launch of the program in the same environment hands over to the running one and ends.
void expectASecondLaunchToHandOver(const QString& binary, const QProcessEnvironment& env, const QProcess& running)
{
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(binary, {});
    EXPECT_TRUE(second.waitForFinished(10000)) << "the second launch kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(running.state(), QProcess::Running);
}

void end(QProcess& program)
{
    program.terminate();
    if (!program.waitForFinished(5000))
        program.kill();
    program.waitForFinished(5000);
}

TEST(SingleInstanceProcessTest, ASecondApplicationLaunchExitsAtOnce)
{
    const QString binary = qEnvironmentVariable("GLOAMER_BINARY");
    if (binary.isEmpty() || !QFile::exists(binary) || qEnvironmentVariable("DISPLAY").isEmpty())
        GTEST_SKIP() << "needs the gloamer binary and a display";
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.remove("QT_QPA_PLATFORM");

    // Only a running instance can answer; wait until its socket is there.
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(binary, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    QString socket
        = home.filePath(QStringLiteral("gloamer-%1.sock")
                            .arg(qEnvironmentVariable("DISPLAY").replace(QRegularExpression("[^A-Za-z0-9.]"), "_")));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(socket); }, "the first instance's socket", 10000));

    expectASecondLaunchToHandOver(binary, env, first);
    end(first);
}

// Without XDG_RUNTIME_DIR (su, sudo -u, startx without logind), and with "runtime-<user>" in the shared
// temporary folder made by another user, that user's socket and lock under the names a launch would
// have taken there change nothing: the program runs, a second launch hands over to it, and the other
// user hears of neither.
TEST(SingleInstanceProcessTest, AnotherUsersSocketAndLockInTheSharedFolderChangeNothing)
{
    const QString binary = qEnvironmentVariable("GLOAMER_BINARY");
    if (binary.isEmpty() || !QFile::exists(binary) || qEnvironmentVariable("DISPLAY").isEmpty())
        GTEST_SKIP() << "needs the gloamer binary and a display";
    if (const QString why = Stranger::unavailable(); !why.isEmpty())
        GTEST_SKIP() << qPrintable(why);
    const passwd* self = ::getpwuid(::geteuid());
    ASSERT_NE(self, nullptr);
    const QString userName = QString::fromLocal8Bit(self->pw_name);
    const QString display
        = DisplayName::canonical(qEnvironmentVariable("DISPLAY")).replace(QRegularExpression("[^A-Za-z0-9.]"), "_");

    struct Case {
        const char* name;
        bool holdsTheTurn;
    };
    for (const Case tc : {Case{"listening", false}, Case{"listening and holding the turn", true}}) {
        SCOPED_TRACE(tc.name);
        QTemporaryDir home;
        QTemporaryDir shared;
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
        const QString taken = shared.filePath(QStringLiteral("gloamer-%1.sock").arg(display));
        Stranger stranger;
        ASSERT_TRUE(stranger.start({.socket = taken,
            .lock = tc.holdsTheTurn ? taken + QStringLiteral(".lock") : QString(),
            .folder = shared.filePath(QStringLiteral("runtime-") + userName)}));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", shared.path());
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.remove("QT_QPA_PLATFORM");
        QProcess first;
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(binary, {});
        ASSERT_TRUE(first.waitForStarted(5000));
        // The place is one of the user's own, beside the data folder.
        const QString own = home.filePath(QStringLiteral("data/Gloamer.run/gloamer-%1.sock").arg(display));
        EXPECT_TRUE(waitFor([&] { return QFile::exists(own) || first.state() == QProcess::NotRunning; },
            "the program to listen or end", 10000));
        EXPECT_EQ(first.state(), QProcess::Running) << "exit code " << first.exitCode();
        EXPECT_TRUE(QFile::exists(own)) << "no socket at " << qPrintable(own);

        expectASecondLaunchToHandOver(binary, env, first);
        end(first);
        const Stranger::Heard heard = stranger.stop();
        EXPECT_EQ(heard.connections, 0) << "a launch told another user's process it started";
        EXPECT_EQ(heard.bytes, 0);
    }
}

} // namespace
