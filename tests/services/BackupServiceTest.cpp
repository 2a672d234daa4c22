#include "BackupTestSupport.h"
#include "support/PowerCutDisk.h"

#include "services/BackupContents.h"
#include "services/BackupService.h"
#include "services/ImportSwap.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/StoreWriter.h"
#include "platform/sim/SimulatedScheduler.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>

namespace gloamer {
namespace {

using test::ZipMember;
using Kind = ZipMember::Kind;
using BackupService::Limits;

constexpr Limits roomy{100'000, qint64(1) << 30};

class BackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        data = root.filePath("Gloamer");
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        for (int i = 0; i < 5000; ++i)
            png += char(i * 7919 % 251);
        test::writeFile(data + "/history.json", R"([{"id":"A","text":"old"}])");
        test::writeFile(data + "/tags.json", "[]");
        test::writeFile(data + "/images/0A1B.png", png);
        test::writeFile(data + "/history.json.corrupt-2024-01-02T03-04-05Z", "{");
        QDir().mkpath(data + "/empty");
        test::writeFile(root.filePath("outside/keep.txt"), "mine");
    }

    QString zip(const QString& name, const QList<ZipMember>& members)
    {
        const QString path = root.filePath("in/" + name);
        QDir().mkpath(root.filePath("in"));
        EXPECT_TRUE(test::makeZip(path, members));
        return path;
    }
    std::expected<void, BackupError> import(const QString& archive, const Limits& limits = roomy)
    {
        auto staged = BackupService::stageImport(archive, data, limits);
        if (!staged)
            return std::unexpected(staged.error());
        auto swapped = ImportSwap::swapIn(*staged, data);
        if (swapped)
            ImportSwap::discardStaging(*staged);
        return swapped;
    }
    QStringList stagingLeft() const
    {
        return QDir(root.path()).entryList({"larkspin-import-*"}, QDir::Dirs | QDir::Hidden);
    }

    QTemporaryDir root;
    QString data;
};

TEST_F(BackupTest, ExportThenImportGivesTheSameFilesPrivately)
{
    const auto before = test::treeOf(data);
    const QString archive = root.filePath("out/backup.zip");
    QDir().mkpath(root.filePath("out"));
    const auto exported = BackupService::exportData(data, archive);
    ASSERT_TRUE(exported) << exported.error().description().toStdString();
    EXPECT_EQ(test::modeOf(archive), 0600);

    QDir(data).removeRecursively();
    ASSERT_TRUE(import(archive));
    EXPECT_EQ(test::treeOf(data), before);
    EXPECT_EQ(test::modeOf(data + "/images"), 0700);
    EXPECT_EQ(test::modeOf(data + "/images/0A1B.png"), 0600);
    EXPECT_TRUE(stagingLeft().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ImportSwap::parkedPath(data)));

    // Compressed images are stored as they are; the rest is deflated.
    QProcess python;
    python.start("/usr/bin/python3",
        {"-c",
            "import sys, zipfile\n"
            "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.compress_type)",
            archive});
    ASSERT_TRUE(python.waitForFinished());
    const QString listing = QString::fromUtf8(python.readAllStandardOutput());
    EXPECT_TRUE(listing.contains("Gloamer/images/0A1B.png 0\n")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("Gloamer/history.json 8\n")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("Gloamer/empty/ ")) << listing.toStdString();
}

TEST_F(BackupTest, ExportRefusals)
{
    QFile::link(data, root.filePath("alias"));
    test::writeFile(root.filePath("taken.zip"), "earlier");
    struct Case {
        const char* name;
        QString dataFolder;
        QString destination;
        BackupError::Kind expected;
    };
    const Case cases[] = {
        {"no data yet", root.filePath("missing"), root.filePath("a.zip"), BackupError::Kind::nothingToExport},
        {"into the data folder", data, data + "/a.zip", BackupError::Kind::insideDataFolder},
        {"into a subfolder of it", data, data + "/images/a.zip", BackupError::Kind::insideDataFolder},
        {"through a link to it", data, root.filePath("alias/a.zip"), BackupError::Kind::insideDataFolder},
        {"onto an existing file", data, root.filePath("taken.zip"), BackupError::Kind::fileSystem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = BackupService::exportData(c.dataFolder, c.destination);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, c.expected);
    }
    EXPECT_EQ(BackupError::of(BackupError::Kind::insideDataFolder).description(),
        "Choose a place outside Gloamer's data folder.");
    EXPECT_EQ(BackupError::of(BackupError::Kind::nothingToExport).description(), "There is nothing to export yet.");
    EXPECT_FALSE(QFileInfo::exists(data + "/a.zip"));
    QFile taken(root.filePath("taken.zip"));
    taken.open(QIODevice::ReadOnly);
    EXPECT_EQ(taken.readAll(), "earlier");
}

TEST_F(BackupTest, HostileArchivesAreRefusedBeforeAnythingIsWritten)
{
    const ZipMember history{"Gloamer/history.json", "[]"};
    struct Case {
        const char* name;
        QList<ZipMember> members;
        QString reason;
        Limits limits = roomy;
    };
    const QString nfc = QString::fromUtf8("Gloamer/images/caf\xc3\xa9.png");
    const QString nfd = QString::fromUtf8("Gloamer/images/cafe\xcc\x81.png");
    const Case cases[] = {
        {"symbolic link", {history, {"Gloamer/images/x.png", "/etc/passwd", Kind::symlink}},
            "not a plain file or folder"},
        {"link folder", {{"Gloamer", "/tmp", Kind::symlink}, history}, "not a plain file or folder"},
        {"fifo", {history, {"Gloamer/pipe", "", Kind::fifo}}, "not a plain file or folder"},
        {"device", {history, {"Gloamer/dev", "", Kind::device}}, "not a plain file or folder"},
        {"parent", {history, {"Gloamer/../../evil.json", "x"}}, "name leaves its folder"},
        {"dot", {history, {"Gloamer/./images/a.png", "x"}}, "name leaves its folder"},
        {"empty component", {history, {"Gloamer//a.png", "x"}}, "name leaves its folder"},
        {"absolute", {history, {"/tmp/evil.json", "x"}}, "absolute or empty name"},
        {"control character", {history, {"Gloamer/a\x01.json", "x"}}, "control characters in the name"},
        {"line feed", {history, {"Gloamer/a\n.json", "x"}}, "control characters in the name"},
        {"case collision", {history, {"Gloamer/images/A.png", "1"}, {"Gloamer/images/a.png", "2"}}, "names that clash"},
        {"NFC and NFD", {history, {nfc, "1"}, {nfd, "2"}}, "names that clash"},
        {"folder named twice", {history, {"Gloamer/images/", "", Kind::folder}, {"Gloamer/Images", "", Kind::folder}},
            "names that clash"},
        {"file under a file", {history, {"Gloamer/history.json/x.png", "x"}}, "a file used as a folder"},
        {"too many entries", {history, {"Gloamer/a", "1"}, {"Gloamer/b", "2"}}, "too many entries", {2, 1 << 20}},
        {"too large", {history, {"Gloamer/big", QByteArray(4096, 'z')}}, "larger than allowed", {100, 1000}},
        {"name too long", {history, {"Gloamer/images/" + QString(300, u'n') + ".png", "x"}}, "name too long"},
    };
    const auto outside = test::treeOf(root.filePath("outside"));
    const auto before = test::treeOf(data);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = import(zip(QString("hostile-%1.zip").arg(++n), c.members), c.limits);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, BackupError::Kind::unsafe);
        EXPECT_EQ(result.error().message, c.reason);
        EXPECT_TRUE(
            result.error().description().startsWith("That backup can't be imported safely (" + c.reason + ": "));
        // However long the name, the alert's text breaks into lines of its usual width.
        for (const QString& word : result.error().description().split(u' '))
            EXPECT_LE(word.size(), 42) << word.toStdString();
        EXPECT_EQ(test::treeOf(data), before);
        EXPECT_EQ(test::treeOf(root.filePath("outside")), outside);
        EXPECT_FALSE(QFileInfo::exists(root.filePath("evil.json")));
        EXPECT_FALSE(QFileInfo::exists("/tmp/evil.json"));
        EXPECT_TRUE(stagingLeft().isEmpty());
    }
}

TEST_F(BackupTest, AnExportThatFillsTheDiskSaysSo)
{
    // A disk of 256 KiB in a mount namespace of this test's own, gone with its process.
    const QString full = root.filePath("full");
    QDir().mkpath(full);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", QFile::encodeName(full).constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small disk here: " << std::strerror(errno);
    QByteArray noise(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((quint64(i) * 2654435761u) >> 13);
    test::writeFile(data + "/images/noise.png", noise);

    const auto exported = BackupService::exportData(data, full + "/Gloamer-Backup.zip");
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error().kind, BackupError::Kind::exportDiskFull);
    EXPECT_EQ(
        exported.error().description(), "The disk is too full to write this backup. Free some space and try again.");
    EXPECT_TRUE(QDir(full).isEmpty());
}

TEST_F(BackupTest, AnArchiveThatUnpacksTooLargeNeverPutsMoreThanTheLimitOnTheDisk)
{
    constexpr qint64 mib = qint64(1) << 20;
    const ZipMember history{"Gloamer/history.json", "[]"};
    struct Case {
        const char* name;
        qint64 real; // what the big entry inflates to
        qint64 declared; // what its headers say
        Limits limits;
        BackupError::Kind kind;
        QString reason;
        qint64 mostWritten; // on disk at any moment
    };
    const Case cases[] = {
        // Refused from the sizes it declares, before anything is inflated.
        {"bomb", 1024 * mib, 1024 * mib, {100'000, 64 * mib}, BackupError::Kind::unsafe, "larger than allowed", 0},
        {"no room", 16 * mib, 16 * mib, {100'000, 1024 * mib, 4 * mib, 4 * mib + (qint64(1) << 30)},
            BackupError::Kind::diskFull, {}, 0},
        // Declares a little and inflates a lot: stopped as soon as it breaks its word.
        {"liar", 64 * mib, 4096, roomy, BackupError::Kind::unsafe, "larger than the archive says", 4096},
    };
    const auto before = test::treeOf(data);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = root.filePath(QString("in/inflating-%1.zip").arg(++n));
        QDir().mkpath(root.filePath("in"));
        ASSERT_TRUE(test::makeInflatingZip(archive, {history}, "Gloamer/big", c.real, c.declared));
        // Looked at between every two chunks the import inflates.
        qint64 mostWritten = 0;
        const auto look = [&] {
            for (const QString& staging : stagingLeft()) {
                QDirIterator it(root.filePath(staging), QDir::Files, QDirIterator::Subdirectories);
                qint64 bytes = 0;
                while (it.hasNext())
                    bytes += QFileInfo(it.next()).size();
                mostWritten = std::max(mostWritten, bytes - 2); // less the history's "[]"
            }
            return false;
        };
        const auto staged = BackupService::stageImport(archive, data, c.limits, look);
        ASSERT_FALSE(staged);
        EXPECT_EQ(staged.error().kind, c.kind) << staged.error().description().toStdString();
        if (c.kind == BackupError::Kind::unsafe)
            EXPECT_EQ(staged.error().message, c.reason);
        else
            EXPECT_TRUE(staged.error().description().startsWith("The disk is too full to import this backup. "))
                << staged.error().description().toStdString();
        EXPECT_LE(mostWritten, c.mostWritten);
        EXPECT_EQ(test::treeOf(data), before);
        EXPECT_TRUE(stagingLeft().isEmpty());
    }
}

TEST_F(BackupTest, AnImportStopsWhenCancelledAndReportsItsProgress)
{
    constexpr qint64 mib = qint64(1) << 20;
    const QString archive = root.filePath("big.zip");
    ASSERT_TRUE(test::makeInflatingZip(archive, {{"Gloamer/history.json", "[]"}}, "Gloamer/big", 32 * mib, 32 * mib));
    QList<std::pair<qint64, qint64>> reports;
    const auto progress = [&](qint64 done, qint64 total) { reports.append({done, total}); };
    const auto staged = BackupService::stageImport(archive, data, roomy, {}, progress);
    ASSERT_TRUE(staged) << staged.error().description().toStdString();
    ASSERT_GE(reports.size(), 3);
    EXPECT_EQ(reports.first(), std::make_pair(qint64(0), 32 * mib + 2));
    EXPECT_EQ(reports.last(), std::make_pair(32 * mib + 2, 32 * mib + 2));
    for (qsizetype i = 1; i < reports.size(); ++i)
        EXPECT_LE(reports[i - 1].first, reports[i].first);
    ImportSwap::discardStaging(*staged);

    // Stopped in the middle of the one big entry, not only between entries.
    const auto before = test::treeOf(data);
    int looks = 0;
    const auto stopped = BackupService::stageImport(archive, data, roomy, [&] { return ++looks > 4; });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, BackupError::Kind::cancelled);
    EXPECT_LT(looks, 10);
    EXPECT_EQ(test::treeOf(data), before);
    EXPECT_TRUE(stagingLeft().isEmpty());
}

TEST_F(BackupTest, ACutOffBackupIsSaidToBeDamaged)
{
    const QString archive = root.filePath("whole.zip");
    // A history that deflate cannot shrink, so every cut falls inside an entry's data.
    QByteArray noise(200'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    test::writeFile(data + "/history.json", noise);
    ASSERT_TRUE(BackupService::exportData(data, archive));
    QFile whole(archive);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const auto before = test::treeOf(data);
    for (const double kept : {0.3, 0.6, 0.9}) {
        SCOPED_TRACE(kept);
        const QString cut = root.filePath(QString("cut-%1.zip").arg(kept));
        test::writeFile(cut, bytes.left(qsizetype(bytes.size() * kept)));
        const auto result = import(cut);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, BackupError::Kind::damaged) << result.error().description().toStdString();
        EXPECT_EQ(result.error().description(),
            "That file is damaged or incomplete, so it can't be imported. Nothing was changed.");
        EXPECT_EQ(test::treeOf(data), before);
        EXPECT_TRUE(stagingLeft().isEmpty());
    }
}

TEST_F(BackupTest, EncryptedEntriesAreRefused)
{
    const QString path = root.filePath("encrypted.zip");
    {
        archive* a = archive_write_new();
        archive_write_set_format_zip(a);
        ASSERT_EQ(archive_write_set_options(a, "zip:encryption=zipcrypt"), ARCHIVE_OK);
        archive_write_set_passphrase(a, "secret");
        archive_write_open_filename(a, QFile::encodeName(path).constData());
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, "Gloamer/history.json");
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0600);
        archive_entry_set_size(entry, 2);
        archive_write_header(a, entry);
        archive_write_data(a, "[]", 2);
        archive_entry_free(entry);
        archive_write_free(a);
    }
    const auto before = test::treeOf(data);
    const auto result = import(path);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "encrypted");
    EXPECT_EQ(test::treeOf(data), before);
}

TEST_F(BackupTest, NamesInTheMessageArePlainAndShort)
{
    const auto markup = BackupError::unsafeEntry("encrypted", "<a href='x'>click</a>").description();
    EXPECT_EQ(markup, "That backup can't be imported safely (encrypted: <a href='x'>click</a>).");
    const auto bidi = BackupError::unsafeEntry("encrypted",
        QString::fromUtf8("gpj.\xe2\x80\xae"
                          "exe"))
                          .description();
    EXPECT_FALSE(bidi.contains(QChar(0x202E)));
    EXPECT_TRUE(bidi.contains(QChar(0xFFFD)));
    const auto longName = BackupError::unsafeEntry("encrypted", QString(500, 'n')).description();
    EXPECT_LT(longName.size(), 200);
    EXPECT_TRUE(longName.contains(QChar(0x2026)));
    EXPECT_EQ(BackupError::archiveStep(-30, "Truncated").description(), "Archive step failed (-30). Truncated");
}

TEST_F(BackupTest, RootAndRecognitionOfABackup)
{
    struct Case {
        const char* name;
        QList<ZipMember> members;
        std::optional<QMap<QString, QByteArray>> expected; // nothing: not a backup
    };
    const Case cases[] = {
        {"enclosing folder", {{"Gloamer/tags.json", "[1]"}, {"stray.txt", "x"}},
            QMap<QString, QByteArray>{{"tags.json", "[1]"}}},
        {"files at the top", {{"roles.json", "{}"}, {"images/1.png", "p"}},
            QMap<QString, QByteArray>{{"roles.json", "{}"}, {"images", "/"}, {"images/1.png", "p"}}},
        {"top files ignored beside the folder", {{"history.json", "top"}, {"Gloamer/folders.json", "in"}},
            QMap<QString, QByteArray>{{"folders.json", "in"}}},
        {"only secret choices", {{"Gloamer/secret-choices.json", "{}"}}, std::nullopt},
        {"only images", {{"Gloamer/images/1.png", "p"}}, std::nullopt},
        {"store file one level too deep", {{"Gloamer/x/history.json", "[]"}}, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = test::treeOf(data);
        const auto result = import(zip(QString("root-%1.zip").arg(++n), c.members));
        if (!c.expected) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().description(), "That file doesn't look like a Gloamer backup.");
            EXPECT_EQ(test::treeOf(data), before);
        } else {
            ASSERT_TRUE(result) << result.error().description().toStdString();
            EXPECT_EQ(test::treeOf(data), *c.expected);
        }
        EXPECT_TRUE(stagingLeft().isEmpty());
    }
}

TEST_F(BackupTest, NotAZipFailsAtTheArchiveStep)
{
    test::writeFile(root.filePath("notes.zip"), "just some text");
    const auto before = test::treeOf(data);
    const auto result = import(root.filePath("notes.zip"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, BackupError::Kind::archive);
    EXPECT_TRUE(result.error().description().startsWith("Archive step failed (-30). "))
        << result.error().description().toStdString();
    EXPECT_EQ(test::treeOf(data), before);
    EXPECT_TRUE(stagingLeft().isEmpty());
}

// A pipe chosen as the backup would hold the import in its open for good; a device would never end.
TEST_F(BackupTest, OnlyARegularFileIsImported)
{
    struct Case {
        const char* name;
        std::function<bool(const QByteArray& path)> make;
    };
    const Case cases[] = {
        {"a named pipe", [](const QByteArray& at) { return ::mkfifo(at.constData(), 0600) == 0; }},
        {"a link to /dev/zero", [](const QByteArray& at) { return ::symlink("/dev/zero", at.constData()) == 0; }},
    };
    const auto before = test::treeOf(data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = root.filePath(QStringLiteral("Backup-%1.zip").arg(QLatin1String(c.name).size()));
        ASSERT_TRUE(c.make(QFile::encodeName(archive)));
        auto importing = std::async(std::launch::async, [&] { return import(archive); });
        if (importing.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ::close(::open(QFile::encodeName(archive).constData(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the import was held";
        }
        const auto result = importing.get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, BackupError::Kind::fileSystem);
        EXPECT_TRUE(result.error().description().contains("not a regular file"))
            << result.error().description().toStdString();
        EXPECT_EQ(test::treeOf(data), before);
        EXPECT_TRUE(stagingLeft().isEmpty());
    }
}

TEST_F(BackupTest, DeepNestingImportsWithoutRecursion)
{
    QString deep = "Gloamer";
    for (int i = 0; i < 300; ++i)
        deep += "/d";
    const auto result = import(zip("deep.zip", {{"Gloamer/history.json", "[]"}, {deep + "/leaf.json", "x"}}));
    ASSERT_TRUE(result) << result.error().description().toStdString();
    EXPECT_EQ(test::treeOf(data).value(deep.mid(8) + "/leaf.json"), "x");
}

TEST_F(BackupTest, ImportReplacesAndKeepsThePreviousDataUntilTheNextOne)
{
    const auto old = test::treeOf(data);
    test::writeFile(ImportSwap::parkedPath(data) + "/history.json", "from an earlier import");
    test::writeFile(root.filePath("larkspin-import-leftover/Gloamer/x"), "quit during an import");
    ASSERT_TRUE(import(zip("first.zip", {{"Gloamer/history.json", "[1]"}})));
    EXPECT_EQ(test::treeOf(data), (QMap<QString, QByteArray>{{"history.json", "[1]"}}));
    EXPECT_EQ(test::treeOf(ImportSwap::parkedPath(data)), old);
    EXPECT_TRUE(stagingLeft().isEmpty());

    ASSERT_TRUE(import(zip("second.zip", {{"Gloamer/history.json", "[2]"}})));
    EXPECT_EQ(test::treeOf(ImportSwap::parkedPath(data)), (QMap<QString, QByteArray>{{"history.json", "[1]"}}));

    QDir(data).removeRecursively();
    QDir(ImportSwap::parkedPath(data)).removeRecursively();
    ASSERT_TRUE(import(zip("third.zip", {{"Gloamer/history.json", "[3]"}})));
    EXPECT_EQ(test::treeOf(data), (QMap<QString, QByteArray>{{"history.json", "[3]"}}));
    EXPECT_FALSE(QFileInfo::exists(ImportSwap::parkedPath(data)));
}

TEST_F(BackupTest, ADataFolderThatIsALinkStaysOneAndTheDataStaysOnItsDisk)
{
    // The data on a disk of its own (a file system mounted in this test's own namespace where the
    // sandbox allows it, else a folder elsewhere), reached through a link in the usual place.
    const QString disk = root.filePath("disk");
    QDir().mkpath(disk);
    const bool otherDisk = ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=1536m") == 0;
    if (!otherDisk)
        std::cerr << "no file system of its own for the target: " << std::strerror(errno) << "\n";
    const QString target = disk + "/Clips";
    const auto old = test::treeOf(data);
    ASSERT_TRUE(QDir().rename(data, root.filePath("moving")));
    ASSERT_EQ(std::system(QFile::encodeName("mv '" + root.filePath("moving") + "' '" + target + "'").constData()), 0);
    ASSERT_TRUE(QFile::link(target, data));
    ASSERT_EQ(test::treeOf(data), old);

    // The free space kept for the rest of the system is that of the disk the data is on.
    if (otherDisk) {
        const Limits limits = Limits::forDataFolder(data);
        EXPECT_GT(limits.freeBytes, qint64(1400) << 20);
        EXPECT_LE(limits.freeBytes, qint64(1536) << 20);
        EXPECT_EQ(limits.room, limits.freeBytes - (qint64(1) << 30));
    }

    EXPECT_EQ(ImportSwap::parkedPath(data), target + ".pre-import-backup");
    for (const char* generation : {"[1]", "[2]"}) {
        SCOPED_TRACE(generation);
        const auto before = test::treeOf(data);
        const auto imported = import(zip(QString("%1.zip").arg(generation[1]), {{"Gloamer/history.json", generation}}),
            Limits::forDataFolder(data));
        ASSERT_TRUE(imported) << imported.error().description().toStdString();
        EXPECT_TRUE(QFileInfo(data).isSymLink());
        EXPECT_EQ(QFileInfo(data).symLinkTarget(), target);
        EXPECT_EQ(test::treeOf(target), (QMap<QString, QByteArray>{{"history.json", generation}}));
        EXPECT_EQ(test::treeOf(target + ".pre-import-backup"), before);
        EXPECT_EQ(QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"Clips", "Clips.pre-import-backup"}));
        EXPECT_FALSE(QFileInfo::exists(root.filePath("Gloamer.pre-import-backup")));
        EXPECT_TRUE(stagingLeft().isEmpty());
    }
    // As the next launch finds it: nothing to finish or undo, the link where it was.
    EXPECT_FALSE(ImportSwap::recover(data));
    EXPECT_TRUE(QFileInfo(data).isSymLink());
    EXPECT_EQ(test::treeOf(data), (QMap<QString, QByteArray>{{"history.json", "[2]"}}));

    // A link whose target is missing (its disk not mounted yet) is not replaced by a folder either: the
    // backup goes where the link points.
    QDir(disk).removeRecursively();
    QDir().mkpath(disk);
    ASSERT_TRUE(import(zip("3.zip", {{"Gloamer/history.json", "[3]"}})));
    EXPECT_TRUE(QFileInfo(data).isSymLink());
    EXPECT_EQ(test::treeOf(target), (QMap<QString, QByteArray>{{"history.json", "[3]"}}));
    if (otherDisk)
        ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
}

TEST_F(BackupTest, AFailureAtEachStepLeavesTheDataAsItWas)
{
    const auto old = test::treeOf(data);
    const QString archive = zip("new.zip", {{"Gloamer/history.json", "[new]"}});
    for (const auto step : {ImportSwap::Step::journal, ImportSwap::Step::exchange, ImportSwap::Step::park}) {
        SCOPED_TRACE(int(step));
        auto staged = BackupService::stageImport(archive, data, roomy);
        ASSERT_TRUE(staged);
        ImportSwap::Faults faults;
        faults.failAt = [step](ImportSwap::Step at) { return at == step; };
        EXPECT_FALSE(ImportSwap::swapIn(*staged, data, faults));
        EXPECT_EQ(test::treeOf(data), old);
        EXPECT_TRUE(stagingLeft().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(ImportSwap::journalPath(data)));
        EXPECT_FALSE(QFileInfo::exists(ImportSwap::parkedPath(data)));
    }
}

TEST_F(BackupTest, ALaunchAfterACrashFinishesOrUndoesTheSwap)
{
    const auto old = test::treeOf(data);
    const QMap<QString, QByteArray> fresh{{"history.json", "[new]"}};
    const QString archive = zip("new.zip", {{"Gloamer/history.json", "[new]"}});
    struct Case {
        ImportSwap::Step crashAt;
        bool newDataLive;
    };
    const Case cases[] = {
        {ImportSwap::Step::journal, false},
        {ImportSwap::Step::exchange, false},
        {ImportSwap::Step::park, true},
        {ImportSwap::Step::finish, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.crashAt));
        QDir(data).removeRecursively();
        QDir(ImportSwap::parkedPath(data)).removeRecursively();
        for (auto it = old.begin(); it != old.end(); ++it)
            it.value() == "/" ? void(QDir().mkpath(data + "/" + it.key()))
                              : test::writeFile(data + "/" + it.key(), it.value());

        auto staged = BackupService::stageImport(archive, data, roomy);
        ASSERT_TRUE(staged);
        ImportSwap::Faults faults;
        faults.crashAt = [&](ImportSwap::Step at) { return at == c.crashAt; };
        EXPECT_FALSE(ImportSwap::swapIn(*staged, data, faults));

        ImportSwap::recover(data);
        EXPECT_EQ(test::treeOf(data), c.newDataLive ? fresh : old);
        if (c.newDataLive) {
            EXPECT_EQ(test::treeOf(ImportSwap::parkedPath(data)), old);
        }
        EXPECT_FALSE(QFileInfo::exists(ImportSwap::journalPath(data)));
        // A crash before the journal leaves only staging, which the next import removes.
        if (c.crashAt != ImportSwap::Step::journal) {
            EXPECT_TRUE(stagingLeft().isEmpty());
        }
        EXPECT_FALSE(ImportSwap::recover(data));
    }
}

// An import said to be done stays done when the power goes right after it: the disk keeps only what was
// synced, and the next launch's recovery finds the imported data in place, the previous data parked.
TEST_F(BackupTest, AnImportSaidToBeDoneOutlivesAPowerCut)
{
    test::PowerCutDisk disk;
    if (!disk.why().isEmpty())
        GTEST_SKIP() << "no disk to cut the power of: " << disk.why().toStdString();
    const QString live = disk.path() + "/Gloamer";
    const QMap<QString, QByteArray> old{{"history.json", "[old]"}, {"images", "/"}, {"images/0A1B.png", "picture"}};
    test::writeFile(live + "/history.json", "[old]");
    test::writeFile(live + "/images/0A1B.png", "picture");
    // What an earlier import kept, which this one throws away.
    test::writeFile(ImportSwap::parkedPath(live) + "/history.json", "[older]");
    disk.syncAll();

    const QString archive = zip("new.zip", {{"Gloamer/history.json", "[new]"}, {"Gloamer/texts/A.txt", "long"}});
    auto staged = BackupService::stageImport(archive, live, roomy);
    ASSERT_TRUE(staged);
    ASSERT_TRUE(ImportSwap::swapIn(*staged, live));

    const auto after = disk.cut();
    ASSERT_TRUE(after) << disk.why().toStdString();
    const QString bootedLive = *after + "/Gloamer";
    ImportSwap::recover(bootedLive);
    EXPECT_EQ(test::treeOf(bootedLive),
        (QMap<QString, QByteArray>{{"history.json", "[new]"}, {"texts", "/"}, {"texts/A.txt", "long"}}));
    EXPECT_EQ(test::treeOf(ImportSwap::parkedPath(bootedLive)), old);
}

// A large text of the history lives in a file of its own, which an export carries and an import brings
// back with the history that names it.
TEST_F(BackupTest, AnExportCarriesTheHistorysLargeTextsAndAnImportReadsThem)
{
    const QString source = root.filePath("other/Gloamer");
    QDir().mkpath(source);
    ClipItem large;
    large.id = QUuid::createUuid();
    large.content = QStringLiteral("a long text copied whole ").repeated(20000);
    large.displayValue = large.content.toString().trimmed();
    large.label = QStringLiteral("Text");
    large.date = QDateTime::currentDateTimeUtc();
    {
        SimulatedScheduler scheduler;
        StoreWriter writer;
        ClipImageStore images(source + "/images", &writer);
        ClipStore store(source + "/history.json", scheduler, images, writer);
        store.add(large);
        writer.flush();
    }
    ASSERT_LT(QFileInfo(source + "/history.json").size(), 4096);
    const QString archive = root.filePath("out/Gloamer-Backup.zip");
    QDir().mkpath(root.filePath("out"));
    ASSERT_TRUE(BackupService::exportData(source, archive));
    auto staged = BackupService::stageImport(archive, data, roomy);
    ASSERT_TRUE(staged);
    EXPECT_TRUE(BackupContents::checkStoreFiles(staged->data));
    ASSERT_TRUE(ImportSwap::swapIn(*staged, data));

    SimulatedScheduler scheduler;
    StoreWriter writer;
    ClipImageStore images(data + "/images", &writer);
    ClipStore store(data + "/history.json", scheduler, images, writer);
    ASSERT_NE(store.find(large.id), nullptr);
    EXPECT_EQ(*store.find(large.id), large);
}

// A backup whose history names a text file it does not hold is refused, naming that file: the import
// would drop the clip.
TEST_F(BackupTest, AnImportMissingATextFileItsHistoryNamesIsRefused)
{
    const QString source = root.filePath("other/Gloamer");
    QDir().mkpath(source);
    ClipItem large;
    large.id = QUuid::createUuid();
    large.content = QStringLiteral("a long text copied whole ").repeated(20000);
    large.displayValue = large.content.toString().trimmed();
    large.label = QStringLiteral("Text");
    large.date = QDateTime::currentDateTimeUtc();
    {
        SimulatedScheduler scheduler;
        StoreWriter writer;
        ClipImageStore images(source + "/images", &writer);
        ClipStore store(source + "/history.json", scheduler, images, writer);
        store.add(large);
        writer.flush();
    }
    const QStringList names = QDir(source + "/texts").entryList(QDir::Files);
    ASSERT_EQ(names.size(), 1);
    const QByteArray history = test::treeOf(source).value("history.json");
    auto staged = BackupService::stageImport(zip("partial.zip", {{"Gloamer/history.json", history}}), data, roomy);
    ASSERT_TRUE(staged);
    const auto checked = BackupContents::checkStoreFiles(staged->data);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind, BackupError::Kind::unreadableStore);
    EXPECT_EQ(checked.error().entry, "texts/" + names.first());
}

TEST_F(BackupTest, ASaveQueuedBeforeTheSwapNeverLandsOnTheImportedFiles)
{
    StoreWriter writer;
    const QString history = data + "/history.json";
    auto staged = BackupService::stageImport(zip("new.zip", {{"Gloamer/history.json", "[new]"}}), data, roomy);
    ASSERT_TRUE(staged);
    writer.save(history, "history", [] { return StoreFile::Encoded(QByteArray("[stale]")); });
    bool reloaded = false;
    ASSERT_TRUE(ImportSwap::replaceLiveData(*staged, data, writer, [&] {
        reloaded = true;
        writer.save(history, "history", [] { return StoreFile::Encoded(QByteArray("[while held]")); });
    }));
    EXPECT_TRUE(reloaded);
    writer.flush();
    EXPECT_EQ(test::treeOf(data).value("history.json"), "[while held]");
    EXPECT_EQ(test::treeOf(ImportSwap::parkedPath(data)).value("history.json"), "[stale]");
}

TEST_F(BackupTest, SizeCountsRegularFilesOnly)
{
    EXPECT_EQ(BackupService::dataDirectorySize(root.filePath("missing")), 0);
    QDir().mkpath(root.filePath("folders/a/b"));
    EXPECT_EQ(BackupService::dataDirectorySize(root.filePath("folders")), 0);
    test::writeFile(root.filePath("folders/a/one"), "12345");
    test::writeFile(root.filePath("folders/a/b/two"), "678");
    QFile::link(data + "/images/0A1B.png", root.filePath("folders/link"));
    EXPECT_EQ(BackupService::dataDirectorySize(root.filePath("folders")), 8);
}

} // namespace
} // namespace gloamer
