// Export and import of a full data folder: a 10,000-clip-sized history (~14 MB of text) and 200
// screenshot-like PNG files of about 200 KB (incompressible, as real screenshots are). Five runs of
// each, median reported beside a plain copy of the same folder (cp -r, then syncfs) with a warm cache,
// and the growth of the process's proportional set size over the whole run.
#include "services/BackupService.h"
#include "services/ImportSwap.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace gloamer;

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

void makeData(const QString& data)
{
    std::mt19937 rng(42);
    QDir().mkpath(data + "/images");
    QByteArray history = "[";
    const char* words[] = {"meeting", "report", "café", "deploy", "invoice", "schedule", "thanks", "server"};
    for (int i = 0; i < 10'000; ++i) {
        history += "{\"id\":\"" + QByteArray::number(i) + "\",\"content\":\"";
        for (int w = 0; w < 200; ++w)
            history += QByteArray(words[rng() % 8]) + ' ';
        history += "\"},";
    }
    history.back() = ']';
    write(data + "/history.json", history);
    write(data + "/folders.json", "[]");
    write(data + "/tags.json", "[]");
    for (int i = 0; i < 200; ++i) {
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        png.resize(200 * 1024);
        for (qsizetype b = 8; b < png.size(); ++b)
            png[b] = char(rng());
        write(
            data + QStringLiteral("/images/%1.png").arg(QString::number(i, 16).toUpper().rightJustified(8, u'0')), png);
    }
}

void syncfs(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    ::syncfs(fd);
    ::close(fd);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timed(const std::function<void()>& prepare, const std::function<void()>& run)
{
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        prepare();
        QElapsedTimer clock;
        clock.start();
        run();
        runs.push_back(clock.nsecsElapsed() / 1e6);
    }
    return median(runs);
}

long pssKiB()
{
    QFile file("/proc/self/smaps_rollup");
    file.open(QIODevice::ReadOnly);
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    const QString data = root.filePath("Gloamer");
    makeData(data);
    const QString copy = root.filePath("copy");
    const QString archive = root.filePath("backup.zip");
    const long pssBefore = pssKiB();

    const double plain = timed([&] { QDir(copy).removeRecursively(); },
        [&] {
            QProcess::execute("cp", {"-r", data, copy});
            syncfs(root.path());
        });
    const double exported = timed([&] { QFile::remove(archive); },
        [&] {
            if (!BackupService::exportData(data, archive))
                std::fprintf(stderr, "export failed\n");
        });
    std::vector<double> staging;
    std::vector<BackupService::StagedImport> discards;
    const double imported = timed(
        [&] {
            for (const auto& staged : discards)
                ImportSwap::discardStaging(staged);
            discards.clear();
        },
        [&] {
            QElapsedTimer stage;
            stage.start();
            auto staged = BackupService::stageImport(archive, data, BackupService::Limits::forDataFolder(data));
            staging.push_back(stage.nsecsElapsed() / 1e6);
            if (!staged || !ImportSwap::swapIn(*staged, data))
                std::fprintf(stderr, "import failed\n");
            // On a worker in the program, after the import has finished.
            else
                discards.push_back(*staged);
        });
    const long pssAfter = pssKiB();
    for (const auto& staged : discards)
        ImportSwap::discardStaging(staged);
    std::printf("plain copy (cp -r + syncfs): %8.1f ms\n", plain);
    std::printf("export:                      %8.1f ms  (%.2fx the copy)\n", exported, exported / plain);
    std::printf("import (no store reload):    %8.1f ms  (%.2fx the copy)\n", imported, imported / plain);
    std::printf("  of which unpacking:        %8.1f ms\n", median(staging));
    std::printf("PSS growth:                  %8.1f MB\n", (pssAfter - pssBefore) / 1024.0);
    return 0;
}
