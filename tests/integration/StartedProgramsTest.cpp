// The program keeps its own memory out of core dumps, but the browser, file manager and settings it
// starts are the desktop's: they must start with the core dump settings the session gave, not this
// program's.
#include "platform/linux/CoreDumps.h"
#include "platform/linux/LiveDesktopServices.h"

#include "support/NeededPrograms.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>

#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gloamer::test {
namespace {

QByteArray readFilter(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

class StartedProgramsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bin.isValid());
        before = readFilter(QStringLiteral("/proc/self/coredump_filter"));
        ASSERT_FALSE(before.isEmpty());
        ASSERT_NE(before.toUInt(nullptr, 16), 0u) << "the session's filter already keeps no memory";
        // Stand-ins for the desktop's programs, found on the path as the real ones are: each notes the
        // filter it started with.
        for (const char* name : {"xdg-open", "xfce4-accessibility-settings"}) {
            const QString path = bin.filePath(QString::fromLatin1(name));
            QFile script(path);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\ncat /proc/self/coredump_filter > \"$0.started.tmp\" && mv \"$0.started.tmp\" "
                         "\"$0.started\"\n");
            script.close();
            ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        path = qgetenv("PATH");
        desktop = qgetenv("XDG_CURRENT_DESKTOP");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        qputenv("XDG_CURRENT_DESKTOP", "XFCE");
        dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    }

    void TearDown() override
    {
        qputenv("PATH", path);
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        // Dumpable first: only then may an ordinary user open the filter again.
        ::prctl(PR_SET_DUMPABLE, dumpable, 0, 0, 0);
        QFile filter(QStringLiteral("/proc/self/coredump_filter"));
        if (filter.open(QIODevice::WriteOnly))
            filter.write("0x" + before);
    }

    QTemporaryDir bin;
    QByteArray before;
    QByteArray path;
    QByteArray desktop;
    int dumpable = 1;
};

TEST_F(StartedProgramsTest, ProgramsItStartsKeepTheSessionsCoreDumpFilter)
{
    // Once the process is not dumpable its /proc files are root's: an ordinary user, as the program
    // runs, can no longer open them. Root can, so as root the same check runs again as the session's
    // ordinary user.
    const QString user = qEnvironmentVariable("GLOAMER_BROWSER_USER");
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("GLOAMER_AS_ORDINARY_USER")) {
        if (user.isEmpty() || !::getpwnam(user.toLocal8Bit().constData())) {
            if (inContinuousIntegration())
                GTEST_FAIL() << "run as root, this needs the session's ordinary user (scripts/test makes it)";
            GTEST_SKIP() << "run as root, this needs the session's ordinary user (scripts/test makes it)";
        }
        GLOAMER_NEEDS_PROGRAMS("setpriv");
        const testing::TestInfo* self = testing::UnitTest::GetInstance()->current_test_info();
        QProcess asUser;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GLOAMER_AS_ORDINARY_USER"), QStringLiteral("1"));
        environment.insert(QStringLiteral("HOME"), bin.path());
        environment.insert(QStringLiteral("TMPDIR"), bin.path());
        asUser.setProcessEnvironment(environment);
        asUser.setProcessChannelMode(QProcess::MergedChannels);
        ASSERT_EQ(::chmod(QFile::encodeName(bin.path()).constData(), 0777), 0);
        asUser.start(QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=") + user, QStringLiteral("--regid=") + user, QStringLiteral("--init-groups"),
                QCoreApplication::applicationFilePath(),
                QStringLiteral("--gtest_filter=%1.%2")
                    .arg(QString::fromUtf8(self->test_suite_name()), QString::fromUtf8(self->name()))});
        ASSERT_TRUE(asUser.waitForFinished(60000));
        const std::string output = asUser.readAll().toStdString();
        EXPECT_EQ(asUser.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(asUser.exitCode(), 0) << "as " << user.toStdString() << ":\n" << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << "as " << user.toStdString() << ":\n"
                                                                         << output;
    }

    ASSERT_NE(CoreDumps::withholdMemory(), CoreDumps::Withholding::failed);
    ASSERT_EQ(readFilter(QStringLiteral("/proc/self/coredump_filter")).toUInt(nullptr, 16), 0u);

    LiveDesktopServices desktopServices;
    struct Case {
        const char* what;
        const char* program;
        std::function<void()> start;
    };
    const Case cases[] = {
        {"a web link", "xdg-open",
            [&] { EXPECT_TRUE(desktopServices.openURL(QUrl(QStringLiteral("https://example.org/")))); }},
        {"the desktop's accessibility settings", "xfce4-accessibility-settings",
            [&] { EXPECT_TRUE(desktopServices.openAccessibilitySettings()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString started = bin.filePath(QString::fromLatin1(c.program) + QStringLiteral(".started"));
        QFile::remove(started);
        c.start();
        ASSERT_TRUE(waitFor([&] { return QFile::exists(started); }, c.program, 15000));
        EXPECT_EQ(readFilter(started), before);
        // The program's own filter is empty again once the others are on their way.
        EXPECT_EQ(readFilter(QStringLiteral("/proc/self/coredump_filter")).toUInt(nullptr, 16), 0u);
    }
}

} // namespace
} // namespace gloamer::test
