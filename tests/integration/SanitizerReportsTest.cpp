// In a sanitized build a program a test starts reports memory errors where the tests hear them: the
// test main points the sanitizers of every process it starts at a folder of report files, and a
// report that appears while a test runs fails that test.
#include "CaptureHarness.h"

#include <QRegularExpression>

#if defined(__SANITIZE_ADDRESS__)
#define SANITIZED_TESTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED_TESTS 1
#endif
#endif

namespace gloamer::test {
namespace {

TEST(SanitizerReportsTest, AStartedProgramsUseAfterFreeIsWrittenWhereTheTestsLook)
{
#ifndef SANITIZED_TESTS
    GTEST_SKIP() << "only a sanitized build reports";
#else
    const QString options = qEnvironmentVariable("ASAN_OPTIONS");
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(?:^|:)log_path=([^:]+)")).match(options);
    ASSERT_TRUE(match.hasMatch()) << "the programs a test starts report to their standard error: " << options.toStdString();
    const QString prefix = match.captured(1);

    ClientProcess client;
    ASSERT_TRUE(client.start(HarnessPaths::client(), {QStringLiteral("use-after-free")}));
    ASSERT_TRUE(client.process.waitForFinished(30000));
    // The report is "<prefix>.<process id>", the one file of that prefix this test made.
    const QFileInfo where(prefix);
    const QStringList written = QDir(where.path()).entryList({where.fileName() + QStringLiteral(".*")}, QDir::Files);
    ASSERT_EQ(written.size(), 1) << written.join(u' ').toStdString();
    QFile report(QDir(where.path()).filePath(written.first()));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(report.readAll().contains("heap-use-after-free"));
    report.close();
    // Heard: taken away, or it would fail this test as it fails any other.
    report.remove();
#endif
}

} // namespace
} // namespace gloamer::test
