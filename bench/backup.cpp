// Export and import of a full data folder: the benches' 10,000-clip history as the store writes it,
// 200 of its clips pictures, each a screenshot-like PNG of about 200 KB (a gradient under noise, which
// PNG cannot squeeze). Five runs of each, median reported beside a plain copy of the same folder
// (cp -r, then syncfs) with a warm cache. The import is the unpacking and the swap as the program does
// them, with the writer held; the stores' reload after it is timed apart. The growth of the process's
// proportional set size is taken over all the runs, from the stores loaded as the program holds them.
#include "HistoryFixture.h"

#include "platform/LiveScheduler.h"
#include "services/BackupService.h"
#include "services/ImportSwap.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/FolderStore.h"
#include "stores/RecordCodec.h"
#include "stores/StoreWriter.h"
#include "stores/TagStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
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

constexpr int pictureCount = 200;

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// A 440 x 280 picture: a gradient under four bits of noise in each channel, about 200 KB as PNG.
QByteArray screenshotLikePng(std::mt19937& rng, int index)
{
    QImage image(440, 280, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint32 noise = rng();
            line[x] = qRgb((x * 200 / image.width() + (noise & 15)) & 255,
                (y * 200 / image.height() + ((noise >> 4) & 15)) & 255, (index * 37 + ((noise >> 8) & 15)) & 255);
        }
    }
    return *ClipImageStore::pngData(image);
}

// Answers the pictures' mean size.
qint64 makeData(const QString& data)
{
    QDir().mkpath(data + "/images");
    std::mt19937 rng(42);
    qint64 pictureBytes = 0;
    QList<ClipItem> clips = bench::history();
    const int step = int(clips.size()) / pictureCount;
    for (int i = 0; i < pictureCount; ++i) {
        ClipItem& clip = clips[qsizetype(i) * step];
        const QByteArray png = screenshotLikePng(rng, i);
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
        write(data + "/images/" + name, png);
        pictureBytes += png.size();
        // As a capture records a picture.
        clip.content = ClipImageStore::fingerprint(png);
        clip.category = ClipCategory::text;
        clip.renderType = RenderType::image;
        clip.label = QStringLiteral("Image");
        clip.displayValue = QStringLiteral("440 \u00D7 280");
        clip.big = false;
        clip.meta = QStringLiteral("Image");
        clip.imageFileName = name;
        clip.secret.reset();
    }
    write(data + "/history.json", *RecordCodec::encodeClips(clips, &ClipStore::isWrittenToDisk));
    write(data + "/folders.json", "[]");
    write(data + "/tags.json", "[]");
    return pictureBytes / pictureCount;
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
        runs.push_back(double(clock.nsecsElapsed()) / 1e6);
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
    const qint64 pictureSize = makeData(data);
    const QString copy = root.filePath("copy");
    const QString archive = root.filePath("backup.zip");

    // The stores as the running program holds them over its data folder.
    StoreWriter writer;
    LiveScheduler scheduler;
    ClipImageStore images(data + "/images", &writer);
    ClipStore store(data + "/history.json", scheduler, images, writer);
    TagStore tags(data + "/tags.json", writer);
    FolderStore folders(data + "/folders.json", scheduler, writer);
    const qsizetype clips = store.items().size();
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
    // Each run's import is its whole time less the stores' reload, which is reported apart.
    std::vector<double> staging, reloads, imports;
    std::vector<BackupService::StagedImport> discards;
    for (int run = 0; run < 5; ++run) {
        for (const auto& staged : discards)
            ImportSwap::discardStaging(staged);
        discards.clear();
        double reloadMs = 0;
        const auto reload = [&] {
            QElapsedTimer clock;
            clock.start();
            images.purgeCache();
            store.reload();
            tags.reload();
            folders.reload();
            reloadMs = double(clock.nsecsElapsed()) / 1e6;
        };
        QElapsedTimer clock;
        clock.start();
        auto staged = BackupService::stageImport(archive, data, BackupService::Limits::forDataFolder(data));
        staging.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!staged || !ImportSwap::replaceLiveData(*staged, data, writer, reload))
            std::fprintf(stderr, "import failed\n");
        else // on a worker in the program, after the import has finished
            discards.push_back(*staged);
        imports.push_back(double(clock.nsecsElapsed()) / 1e6 - reloadMs);
        reloads.push_back(reloadMs);
    }
    const long pssAfter = pssKiB();
    for (const auto& staged : discards)
        ImportSwap::discardStaging(staged);
    std::printf("data folder: %lld clips, %d pictures of %lld KB, %.1f MB (archive %.1f MB)\n", qlonglong(clips),
        pictureCount, qlonglong(pictureSize / 1024), double(BackupService::dataDirectorySize(data)) / 1e6,
        double(QFileInfo(archive).size()) / 1e6);
    std::printf("plain copy (cp -r + syncfs): %8.1f ms\n", plain);
    std::printf("export:                      %8.1f ms  (%.2fx the copy)\n", exported, exported / plain);
    std::printf("import (unpack and swap):    %8.1f ms  (%.2fx the copy)\n", median(imports), median(imports) / plain);
    std::printf("  of which unpacking:        %8.1f ms\n", median(staging));
    std::printf("store reload, apart:         %8.1f ms  (%lld clips after it)\n", median(reloads),
        qlonglong(store.items().size()));
    std::printf("PSS growth:                  %8.1f MB\n", double(pssAfter - pssBefore) / 1024.0);
    return 0;
}
