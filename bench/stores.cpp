// The clip history at its full size: the corpus of 10,000 realistic texts (13.8 MB of text, 32 MB of
// JSON, since a record holds its text as content and as display value).
// Measures ClipStore's load, one capture's add including the save, and re-scoring every clip's
// secret verdict, beside reading and writing the same bytes raw. Prints the ratios and the memory the
// loaded history takes at the end.
#include "rules/CommandDetector.h"
#include "core/AppPaths.h"
#include "core/StoreFile.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipRecordCache.h"
#include "stores/ClipStore.h"
#include "stores/StoreWriter.h"
#include "stores/RecordCodec.h"
#include "stores/SecretRescoring.h"
#include "stores/StoreJson.h"
#include "platform/sim/SimulatedScheduler.h"
#include "rules/Categorizer.h"

#include "Corpus.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <algorithm>
#include <string>

using namespace gloamer;

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString historyPath()
{
    return folder().path() + QStringLiteral("/history.json");
}

StoreWriter& writer()
{
    static StoreWriter writer;
    return writer;
}

ClipImageStore& images()
{
    static ClipImageStore store(folder().path() + QStringLiteral("/images"));
    return store;
}

// The corpus as a scored history, with tags on every fifth clip and a title on every fiftieth, as a
// user's history has some.
const QList<ClipItem>& history()
{
    static const QList<ClipItem> clips = [] {
        QList<ClipItem> list = bench::corpusHistory(true);
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i % 5 == 0)
                list[i].tagIDs = {QUuid::createUuid()};
            if (i % 50 == 0)
                list[i].customLabel = QStringLiteral("saved %1").arg(i);
        }
        return list;
    }();
    return clips;
}

qsizetype clipsOnDisk()
{
    return std::count_if(history().cbegin(), history().cend(), &ClipStore::isWrittenToDisk);
}

const QByteArray& historyBytes()
{
    static const QByteArray bytes = *RecordCodec::encodeClips(history(), &ClipStore::isWrittenToDisk);
    return bytes;
}

void writeHistoryFile()
{
    QFile file(historyPath());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(historyBytes());
}

std::map<std::string, double>& meanSeconds()
{
    static std::map<std::string, double> means;
    return means;
}

template <class Body> void measure(benchmark::State& state, const char* name, Body body)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    meanSeconds()[name] = total / double(state.iterations());
}

void BM_ClipStoreLoad(benchmark::State& state)
{
    writeHistoryFile();
    SimulatedScheduler scheduler;
    measure(state, "load", [&] {
        ClipStore store(historyPath(), scheduler, images(), writer());
        if (store.items().size() != clipsOnDisk())
            state.SkipWithError("history did not load");
        benchmark::DoNotOptimize(store.items().data());
    });
    state.counters["clips"] = double(history().size());
    state.counters["fileMB"] = double(historyBytes().size()) / 1e6;
}

void BM_RawRead(benchmark::State& state)
{
    writeHistoryFile();
    measure(state, "raw-read", [&] {
        QFile file(historyPath());
        file.open(QIODevice::ReadOnly);
        QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.data());
    });
}

void BM_AddAndSave(benchmark::State& state)
{
    // The history is full, so each add also drops the oldest clip: the steady state of a long user.
    writeHistoryFile();
    SimulatedScheduler scheduler;
    ClipStore store(historyPath(), scheduler, images(), writer());
    for (int i = 0; store.items().size() < ClipStore::hardCap; ++i) {
        ClipItem c = history().at(i % 100);
        c.id = QUuid::createUuid();
        c.content = c.content.toString() + QString::number(i);
        store.add(c);
    }
    int n = 0;
    measure(state, "add", [&] {
        const QString text = QStringLiteral("new copy %1 ").arg(n) + bench::corpusTexts()[n % bench::corpusSize];
        ++n;
        store.add(Categorizer::classify(text, QStringLiteral("Terminal"), QStringLiteral("org.gnome.Terminal")));
        writer().flush(); // the save itself, which the writer thread does
    });
}

void BM_RawWrite(benchmark::State& state)
{
    const QString path = folder().path() + QStringLiteral("/raw.json");
    measure(state, "raw-write", [&] {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(historyBytes()) != historyBytes().size())
            state.SkipWithError("write failed");
    });
}

void BM_RawSafeWrite(benchmark::State& state)
{
    // The same bytes through the file layer alone: temporary file, sync, rename.
    const QString path = folder().path() + QStringLiteral("/safe.json");
    measure(state, "raw-safe-write", [&] { StoreFile::write(historyBytes(), path, QStringLiteral("history")); });
}

void BM_EncodeOnly(benchmark::State& state)
{
    measure(state, "encode", [&] {
        auto bytes = RecordCodec::encodeClips(history(), &ClipStore::isWrittenToDisk);
        benchmark::DoNotOptimize(bytes->data());
    });
}

void BM_ParseOnly(benchmark::State& state)
{
    measure(state, "parse", [&] {
        QByteArray copy = historyBytes();
        rapidjson::Document doc;
        StoreJson::parseInPlace(doc, copy);
        benchmark::DoNotOptimize(doc.IsArray());
    });
}

void BM_CommandRecheckOnly(benchmark::State& state)
{
    QList<ClipItem> clips = history();
    measure(state, "derive", [&] {
        for (ClipItem& c : clips)
            deriveCommandType(c);
    });
}

void BM_RescoreWholeHistory(benchmark::State& state)
{
    // Every clip unscored: the worst case after an upgrade of the model.
    QList<ClipItem> clips = history();
    for (ClipItem& c : clips)
        c.secret.reset();
    measure(state, "rescore", [&] {
        RescoreResult result = SecretRescoring::score(clips, {});
        benchmark::DoNotOptimize(result.verdicts.size());
    });
}

void BM_LoadedMemory(benchmark::State& state)
{
    writeHistoryFile();
    SimulatedScheduler scheduler;
    for (auto _ : state) {
        malloc_trim(0);
        const auto inUse = [] {
            const struct mallinfo2 info = mallinfo2();
            return info.uordblks + info.hblkhd;
        };
        const size_t before = inUse();
        auto store = std::make_unique<ClipStore>(historyPath(), scheduler, images(), writer());
        const size_t after = inUse();
        const double ratio = double(after - before) / double(historyBytes().size());
        // What the texts take as held: a byte a character in Latin-1, else two (the display value
        // shares the content when they are equal).
        double textBytes = 0;
        for (const ClipItem& clip : store->items())
            textBytes += double(clip.content.size()) * (clip.content.isLatin1() ? 1 : 2);
        const double perClip = double(after - before) / double(store->items().size());
        state.counters["heapMB"] = double(after - before) / 1e6;
        state.counters["xFile"] = ratio;
        meanSeconds()["memory-ratio"] = ratio;
        meanSeconds()["memory-mb"] = double(after - before) / 1e6;
        meanSeconds()["memory-per-clip"] = perClip;
        meanSeconds()["memory-per-clip-text"] = textBytes / double(store->items().size());
    }
}

// What the history's saves keep between them to copy unchanged records: per record on disk, the
// heap it takes once a whole-history save has written the file.
void BM_RecordCacheMemory(benchmark::State& state)
{
    QList<ClipItem> clips = history();
    for (ClipItem& clip : clips)
        clip.revision = ClipRevision::next();
    for (auto _ : state) {
        auto cache = std::make_unique<ClipRecordCache>();
        malloc_trim(0);
        const auto inUse = [] {
            const struct mallinfo2 info = mallinfo2();
            return info.uordblks + info.hblkhd;
        };
        const size_t before = inUse();
        const auto saved = StoreFile::replace(
            [&](StoreFile::Output& output) {
                return RecordCodec::writeClips(clips, &ClipStore::isWrittenToDisk, output, cache.get());
            },
            historyPath());
        malloc_trim(0);
        const size_t after = inUse();
        if (!saved || cache->size() == 0) {
            state.SkipWithError("the save kept no records");
            return;
        }
        const double perRecord = (double(after) - double(before)) / double(cache->size());
        state.counters["bytes_per_record"] = perRecord;
        state.counters["records"] = double(cache->size());
        meanSeconds()["cache-per-record"] = perRecord;
        meanSeconds()["cache-mb"] = (double(after) - double(before)) / 1e6;
    }
}

BENCHMARK(BM_ClipStoreLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AddAndSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawSafeWrite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CommandRecheckOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RescoreWholeHistory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadedMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RecordCacheMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    AppPaths::setRunningTests(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto& m = meanSeconds();
    std::printf("history file: %.1f MB, %lld clips\n", double(historyBytes().size()) / 1e6, qlonglong(clipsOnDisk()));
    if (m.count("load") && m.count("raw-read"))
        std::printf("load:          %.1f ms (raw read %.1f ms, %.2fx)\n", m["load"] * 1e3, m["raw-read"] * 1e3,
            m["load"] / m["raw-read"]);
    if (m.count("add") && m.count("raw-safe-write"))
        std::printf("add and save:  %.1f ms (raw synced replace %.1f ms, %.2fx; plain write %.1f ms; encode %.1f ms)\n",
            m["add"] * 1e3, m["raw-safe-write"] * 1e3, m["add"] / m["raw-safe-write"], m["raw-write"] * 1e3,
            m["encode"] * 1e3);
    if (m.count("rescore"))
        std::printf("re-score all:  %.0f ms\n", m["rescore"] * 1e3);
    if (m.count("memory-ratio"))
        std::printf("loaded memory: %.1f MB, %.2fx the file; %.0f bytes a clip, of which %.0f its text as "
                    "held (Latin-1 or UTF-16) and %.0f the record (sizeof(ClipItem) %zu)\n",
            m["memory-mb"], m["memory-ratio"], m["memory-per-clip"], m["memory-per-clip-text"],
            m["memory-per-clip"] - m["memory-per-clip-text"], sizeof(ClipItem));
    if (m.count("cache-per-record"))
        std::printf("record cache:  %.2f MB between saves, %.0f bytes a record on disk\n", m["cache-mb"],
            m["cache-per-record"]);
    return 0;
}
