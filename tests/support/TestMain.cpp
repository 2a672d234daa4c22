#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <gmock/gmock.h>

#include "core/AppPaths.h"

#if defined(__SANITIZE_ADDRESS__)
#define GLOAMER_TESTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLOAMER_TESTS_SANITIZED 1
#endif
#endif

namespace {

#ifdef GLOAMER_TESTS_SANITIZED
// A sanitizer in a program that a test starts writes its report to that program's standard error,
// which a test seldom reads: a use-after-free in the real program would pass unheard. Every process
// started from here writes its reports into files of one folder instead, and a report that appears
// while a test runs fails that test. (This process's own reports still abort it, as before.)
class SanitizerReports : public testing::EmptyTestEventListener {
public:
    explicit SanitizerReports(QString dir) : m_dir(std::move(dir)) {}

    void OnTestStart(const testing::TestInfo&) override { m_seen = files(); }

    // Runs before the result is printed (listeners hear a test's end in reverse order), while the
    // test is still the current one, so the failure is its own.
    void OnTestEnd(const testing::TestInfo&) override
    {
        for (const QString& name : files()) {
            if (m_seen.contains(name))
                continue;
            m_seen.insert(name);
            QFile file(QDir(m_dir).filePath(name));
            const QByteArray report = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            ADD_FAILURE() << "a program started by this test wrote a sanitizer report (" << name.toStdString()
                          << "):\n"
                          << report.toStdString();
        }
    }

private:
    QSet<QString> files() const
    {
        const QStringList names = QDir(m_dir).entryList(QDir::Files);
        return QSet<QString>(names.cbegin(), names.cend());
    }

    QString m_dir;
    QSet<QString> m_seen;
};

// AddressSanitizer's own record of dynamic TLS blocks goes wrong under Debian 12's glibc once Qt's
// accessibility bridge is loaded (an entry at a small address with a huge size), and LeakSanitizer's
// tracer dies reading it at exit, after the tests passed. Without the record the blocks are still
// scanned, as the heap allocations a thread's TLS points to. Set for the test program here and, below,
// for every program it starts.
constexpr char kTlsOption[] = "intercept_tls_get_addr=0";

void appendOption(const char* variable, const QByteArray& option)
{
    QByteArray value = qgetenv(variable);
    if (!value.isEmpty())
        value += ':';
    qputenv(variable, value + option);
}

// Sets up the folder and the options the started processes inherit; the listener watches the folder.
void watchStartedProcesses()
{
    const QString dir = gloamer::AppPaths::testSupportDirectory() + QStringLiteral("/sanitizer-reports");
    QDir().mkpath(dir);
    const QByteArray path = QFile::encodeName(dir);
    appendOption("ASAN_OPTIONS", "log_path=" + path + "/asan:" + kTlsOption);
    appendOption("UBSAN_OPTIONS", "log_path=" + path + "/ubsan");
    // The list of suppressed leaks that LeakSanitizer prints at exit is no report.
    appendOption("LSAN_OPTIONS", "print_suppressions=0");
    testing::UnitTest::GetInstance()->listeners().Append(new SanitizerReports(dir));
}
#endif

} // namespace

#ifdef GLOAMER_TESTS_SANITIZED
extern "C" const char* __asan_default_options()
{
    return kTlsOption;
}
#endif

int main(int argc, char** argv)
{
    gloamer::AppPaths::setRunningTests(true);
    // Widgets, QImage painting and QClipboard need an application object; unit tests run on the
    // offscreen platform (set by CTest) so they need no display. CTest's test discovery runs the
    // program without that setting, so without a display fall back to offscreen rather than abort.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("GLOAMER_BINARY"))
        qputenv("GLOAMER_BINARY", GLOAMER_DEFAULT_BINARY);
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
#ifdef GLOAMER_TESTS_SANITIZED
    watchStartedProcesses();
#endif
    const int result = RUN_ALL_TESTS();
    // Every test process gets its own scratch folder (data directory, defaults suite); leave none behind.
    QDir(gloamer::AppPaths::testSupportDirectory()).removeRecursively();
    return result;
}
