#include "core/BuildInfo.h"
#include "core/DebugLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace gloamer;
using Level = DebugLog::Level;

namespace {

DebugLog::Entry entryAt(int h, int m, int s, int ms, Level level, const QString& category, const QString& message)
{
    return {QDateTime(QDate::currentDate(), QTime(h, m, s, ms)), level, category, message};
}

bool openGate()
{
    return true;
}

} // namespace

TEST(DebugLog, KeepsTheMostRecentEntriesUpToItsCapacity)
{
    DebugLog log(&openGate);
    for (int i = 1; i <= 2001; ++i)
        log.warn("store", QString::number(i));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2000);
    EXPECT_EQ(entries.first().message, "2");
    EXPECT_EQ(entries.last().message, "2001");
    EXPECT_EQ(DebugLog::shared().capacity(), 2000);
}

TEST(DebugLog, ClosedGateRecordsNoDebugOrInfoAndNeverBuildsTheMessage)
{
    DebugLog log; // the standard gate
    int built = 0;
    log.debug("store", [&] {
        ++built;
        return QString("debug");
    });
    log.info("store", [&] {
        ++built;
        return QString("info");
    });
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(log.entries().isEmpty());

    log.warn("store", "w");
    log.error("store", "e");
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].level, Level::Warn);
    EXPECT_EQ(entries[1].level, Level::Error);
    EXPECT_FALSE(DebugLog::shared().isVerbose());
}

TEST(DebugLog, OpenGateRecordsDebugAndInfo)
{
    int gateCalls = 0;
    DebugLog log([&] {
        ++gateCalls;
        return true;
    });
    log.debug(u"focus", [] { return QString("d"); });
    log.info("focus", [] { return QStringLiteral("i"); });
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0], (DebugLog::Entry{entries[0].time, Level::Debug, "focus", "d"}));
    EXPECT_EQ(entries[1].level, Level::Info);
    EXPECT_EQ(gateCalls, 2);
}

TEST(DebugLog, RecordsFromManyThreadsWithoutLosingEntries)
{
    DebugLog log(&openGate, 100000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&log] {
            for (int i = 0; i < 1000; ++i)
                log.warn("clip", "x");
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(log.entries().size(), 8000);
}

TEST(DebugLog, SensitiveGivesStableShortTokens)
{
    struct Case {
        std::optional<QString> input;
        QString token;
    };
    const Case cases[] = {
        {std::nullopt, "-"},
        {QString(""), "-"},
        {QString("abc"), "#3ij403"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DebugLog::sensitive(c.input), c.token) << c.input.value_or("<none>").toStdString();

    const QString blank = DebugLog::sensitive(QString(" "));
    EXPECT_TRUE(blank.startsWith('#'));
    EXPECT_LE(blank.size(), 7);
    EXPECT_NE(blank, "-");
    // Non-ASCII text hashes its UTF-8 bytes, and equal texts give equal tokens.
    EXPECT_EQ(DebugLog::sensitive(QString("café")), DebugLog::sensitive(QString::fromUtf8("caf\xc3\xa9")));
    EXPECT_NE(DebugLog::sensitive(QString("abd")), DebugLog::sensitive(QString("abc")));
}

TEST(DebugLog, LevelNames)
{
    for (auto [level, name] :
        {std::pair{Level::Debug, "DEBUG"}, {Level::Info, "INFO"}, {Level::Warn, "WARN"}, {Level::Error, "ERROR"}}) {
        EXPECT_EQ(DebugLog::levelName(level), name);
        EXPECT_EQ(DebugLog::levelFromName(QString(name)), level);
    }
    EXPECT_EQ(DebugLog::levelFromName(u"warn"), std::nullopt);
    EXPECT_EQ(DebugLog::levelFromName(u"TRACE"), std::nullopt);
}

TEST(DebugLog, FormatsOneLinePerEntryWithoutTrailingNewline)
{
    const QList<DebugLog::Entry> entries = {
        entryAt(9, 41, 5, 27, Level::Warn, "store", "history: SAVE FAILED"),
        entryAt(23, 0, 0, 0, Level::Error, "ocr", "first\nsecond"),
    };
    EXPECT_EQ(DebugLog::formatEntries(entries),
        "09:41:05.027 [WARN] [store] history: SAVE FAILED\n23:00:00.000 [ERROR] [ocr] first\nsecond");
    EXPECT_EQ(DebugLog::formatEntries({}), "");
}

TEST(DebugLog, FileStampIsDateAndTimeWithoutSeparators)
{
    const QDateTime time(QDate(2025, 3, 9), QTime(16, 42, 5, 125));
    EXPECT_EQ(DebugLog::fileStamp(time), "2025-03-09-164205");
}

TEST(DebugLog, ExportOfAnEmptyLogIsThirteenHeaderLinesAndAnEmptyLine)
{
    DebugLog log;
    const QString text = log.exportText();
    EXPECT_TRUE(text.endsWith(QString(36, '-') + "\n\n"));
    const QStringList lines = text.split('\n');
    ASSERT_EQ(lines.size(), 15); // 13 header lines, the empty log, and the part after the final "\n"
    EXPECT_EQ(lines[0], "=== Gloamer debug export ===");

    const char* labels[] = {"exported:", "build commit:", "build branch:", "build date:", "build flavor:",
        "app version:", "linux:", "dev mode:", "accessibility:", "frontmost app:", "log lines:"};
    for (int i = 0; i < 11; ++i) {
        const QString& line = lines[i + 1];
        EXPECT_TRUE(line.startsWith(QString(labels[i]).leftJustified(15, ' '))) << line.toStdString();
        EXPECT_GT(line.size(), 15) << line.toStdString();
    }
    const QDateTime exported = QDateTime::fromString(lines[1].mid(15), Qt::ISODateWithMs);
    EXPECT_TRUE(exported.isValid());
    EXPECT_TRUE(lines[1].endsWith('Z'));
    const auto orUnknown = [](const QString& value) { return value.isEmpty() ? QString("?") : value; };
    EXPECT_EQ(lines[2].mid(15), orUnknown(BuildInfo::commit()));
    EXPECT_EQ(lines[3].mid(15), orUnknown(BuildInfo::branch()));
    EXPECT_EQ(lines[5].mid(15),
        BuildInfo::isDistribution() ? "GLOAMER_BUILD_FLAVOR=distribution" : "GLOAMER_BUILD_FLAVOR=development");
    EXPECT_TRUE(lines[6].mid(15).startsWith(BuildInfo::version() + " ("));
    EXPECT_TRUE(lines[7].contains("kernel"));
    EXPECT_EQ(lines[8], "dev mode:      false");
    EXPECT_EQ(lines[9], "accessibility: ?");
    EXPECT_EQ(lines[10], "frontmost app: ? (?)");
    EXPECT_EQ(lines[11], "log lines:     0");
    EXPECT_EQ(lines[12], QString(36, '-'));
    EXPECT_EQ(lines[13], "");
}

TEST(DebugLog, ExportCountsEntriesAndShowsProvidedServices)
{
    DebugLog log;
    log.warn("store", "one\ntwo");
    log.error("image", "three");
    log.setTrustProvider([] { return std::optional<bool>(true); });
    log.setFrontmostProvider([] {
        return std::optional<DebugLog::FrontmostApp>(DebugLog::FrontmostApp{QString("firefox"), std::nullopt});
    });
    const QString text = log.exportText();
    EXPECT_TRUE(text.contains("\nlog lines:     2\n"));
    EXPECT_TRUE(text.contains("\naccessibility: true\n"));
    EXPECT_TRUE(text.contains("\nfrontmost app: firefox (?)\n"));
    EXPECT_TRUE(text.contains(" [WARN] [store] one\ntwo\n"));
    EXPECT_TRUE(text.endsWith(" [ERROR] [image] three\n"));
}

namespace {

// Points the user's Desktop (through XDG_CONFIG_HOME/user-dirs.dirs) at "<temp>/<desktop>" for the life
// of the object; the folder itself is made only when asked.
class DesktopAt {
public:
    DesktopAt(const char* desktop, bool make) : m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        m_desktop = m_home.path() + '/' + desktop;
        QDir(m_home.path()).mkpath("config");
        if (make)
            QDir().mkpath(m_desktop);
        QFile dirs(m_home.path() + "/config/user-dirs.dirs");
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write("XDG_DESKTOP_DIR=\"" + m_desktop.toUtf8() + "\"\n");
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toUtf8());
    }
    ~DesktopAt()
    {
        if (m_oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }
    const QString& path() const { return m_desktop; }

private:
    QByteArray m_oldConfig;
    QTemporaryDir m_home;
    QString m_desktop;
};

} // namespace

TEST(DebugLog, ExportToDesktopWritesTheExportAtomically)
{
    const DesktopAt desktop("desk", true);
    DebugLog log;
    log.warn("export", "hello");
    const auto path = log.exportToDesktop();

    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->startsWith(desktop.path() + "/Gloamer-debug-"));
    EXPECT_TRUE(path->endsWith(".log"));
    QFile written(*path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(text.startsWith("=== Gloamer debug export ===\n"));
    EXPECT_TRUE(text.endsWith("[WARN] [export] hello\n"));
    EXPECT_EQ(QDir(desktop.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A second export in the same second takes the same name and replaces the first.
    log.warn("export", "again");
    const auto second = log.exportToDesktop();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(QDir(desktop.path()).entryList(QDir::Files | QDir::Hidden).size(), *second == *path ? 1 : 2);
    QFile replaced(*second);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_TRUE(replaced.readAll().endsWith("[WARN] [export] again\n"));
}

TEST(DebugLog, ExportToAMissingDesktopMakesTheFolderTheDesktopNames)
{
    // A fresh account, or a desktop in another language, whose Desktop folder is not there yet.
    const DesktopAt desktop("Schreibtisch/Ablage", false);
    const auto path = DebugLog().exportToDesktop();
    ASSERT_TRUE(path.has_value()) << path.error().toStdString();
    EXPECT_EQ(QFileInfo(*path).absolutePath(), desktop.path());
    EXPECT_TRUE(QFileInfo(*path).isFile());
}

TEST(DebugLog, ExportWhereNoFolderCanBeMadeSaysWhy)
{
    const DesktopAt desktop("Desktop", false);
    QFile blocker(desktop.path()); // a file where the Desktop folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto path = DebugLog().exportToDesktop();
    ASSERT_FALSE(path.has_value());
    EXPECT_TRUE(path.error().contains("is not a folder")) << path.error().toStdString();
}
