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

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "support/TestSupport.h"

using namespace gloamer;
using gloamer::test::waitFor;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("gloamer-test.sock")); }
    QTemporaryDir dir;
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
    };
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

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(binary, {});
    EXPECT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(5000))
        first.kill();
    first.waitForFinished(5000);
}

} // namespace
