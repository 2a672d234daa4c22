// A history that holds one very large text clip (50 MB, a long log copied whole): what each small copy
// after it costs, from the add to the history on disk (synced), and what the large copy's own save
// costs once. Prints the history file's size beside the figures.
#include "core/AppPaths.h"
#include "platform/sim/SimulatedScheduler.h"
#include "rules/Categorizer.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/StoreWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

using namespace gloamer;

namespace {

// On the disk the data folder is on, never a memory file system: the syncs are what is measured. Set
// GLOAMER_BENCH_DIR to measure elsewhere.
QTemporaryDir& folder()
{
    static QTemporaryDir dir(qEnvironmentVariableIsSet("GLOAMER_BENCH_DIR")
            ? qEnvironmentVariable("GLOAMER_BENCH_DIR") + QStringLiteral("/large-text-XXXXXX")
            : QDir::homePath() + QStringLiteral("/.cache/gloamer-bench-XXXXXX"));
    return dir;
}

// 50 MB of log lines, as a clip the classifier would make of it: the display value is the text trimmed,
// in the text's own memory.
ClipItem largeClip()
{
    const QString line
        = QStringLiteral("2025-01-02T03:04:05Z worker-7 INFO request handled in 12 ms path=/api/v1/items\n");
    ClipItem clip;
    clip.id = QUuid::createUuid();
    clip.content = line.repeated(50'000'000 / line.size());
    clip.displayValue = ClipText::part(clip.content, 0, clip.content.size() - 1);
    clip.label = QStringLiteral("Text");
    clip.sourceAppName = QStringLiteral("Terminal");
    clip.date = QDateTime::currentDateTimeUtc();
    clip.meta = QStringLiteral("%1 chars").arg(clip.content.size());
    return clip;
}

void BM_SmallCopyAfterALargeOne(benchmark::State& state)
{
    if (!folder().isValid()) {
        state.SkipWithError("no folder to write in");
        return;
    }
    const QString history = folder().path() + QStringLiteral("/history.json");
    QFile::remove(history);
    SimulatedScheduler scheduler;
    StoreWriter writer;
    ClipImageStore images(folder().path() + QStringLiteral("/images"), &writer);
    ClipStore store(history, scheduler, images, writer);
    for (int i = 0; i < 500; ++i)
        store.add(Categorizer::classify(QStringLiteral("an earlier copy %1").arg(i), QStringLiteral("Editor"), {}));
    const auto started = std::chrono::steady_clock::now();
    store.add(largeClip());
    writer.flush();
    const double largeSave
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

    int n = 0;
    for (auto _ : state) {
        store.add(Categorizer::classify(QStringLiteral("a small copy %1").arg(n++), QStringLiteral("Terminal"),
            QStringLiteral("org.gnome.Terminal")));
        writer.flush(); // the save itself, which the writer thread does: on disk and synced
    }
    state.counters["large_save_ms"] = largeSave;
    state.counters["history_file_MB"] = double(QFileInfo(history).size()) / 1e6;
    std::printf(
        "large copy's own save: %.1f ms; history.json: %.3f MB\n", largeSave, double(QFileInfo(history).size()) / 1e6);
}

BENCHMARK(BM_SmallCopyAfterALargeOne)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    AppPaths::setRunningTests(true);
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.cache"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
