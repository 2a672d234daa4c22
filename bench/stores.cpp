// The clip history at its full size: 10,000 clips of mixed, realistic content (~14 MB of JSON).
// Measures ClipStore's load, one capture's add including the save, and re-scoring every clip's
// secret verdict, beside reading and writing the same bytes raw. Prints the ratios and the memory the
// loaded history takes at the end.
#include "rules/CommandDetector.h"
#include "core/AppPaths.h"
#include "core/StoreFile.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/RecordCodec.h"
#include "stores/SecretRescoring.h"
#include "platform/sim/SimulatedScheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>

using namespace gloamer;

namespace {

constexpr int clipCount = 10000;

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString historyPath()
{
    return folder().path() + QStringLiteral("/history.json");
}

ClipImageStore &images()
{
    static ClipImageStore store(folder().path() + QStringLiteral("/images"));
    return store;
}

const char *const words[] = {
    "the",     "report",   "meeting", "tomorrow", "please",   "review",   "budget",  "draft",   "client",
    "server",  "deploy",   "change",  "thanks",   "update",   "schedule", "invoice", "project", "design",
    "release", "question", "answer",  "café",     "naïve",    "Zürich",   "日本語",  "emoji 🙂", "résumé",
    "build",   "failed",   "again",   "because",  "network",  "timeout",  "retry",   "later",   "notes"};

QString sentence(std::mt19937 &rng, int wordCount)
{
    std::uniform_int_distribution<int> pick(0, int(std::size(words)) - 1);
    QString s;
    for (int i = 0; i < wordCount; ++i) {
        if (i)
            s += QLatin1Char(' ');
        s += QString::fromUtf8(words[pick(rng)]);
    }
    s += QLatin1Char('.');
    return s;
}

// Mixed history: short links, commands, e-mail addresses, numbers, keys, paragraphs and long pasted
// documents, with tags, titles and verdicts on some clips.
ClipItem makeClip(std::mt19937 &rng, int i, const QDateTime &now)
{
    ClipItem c;
    c.id = QUuid::createUuid();
    c.date = now.addSecs(-qint64(i) * 37);
    c.sourceAppName = (i % 3 == 0) ? QStringLiteral("Firefox") : (i % 3 == 1) ? QStringLiteral("Terminal")
                                                                               : QStringLiteral("Text Editor");
    if (i % 2)
        c.sourceBundleID = (i % 3 == 1) ? QStringLiteral("org.gnome.Terminal") : QStringLiteral("firefox");
    const int kind = i % 20;
    std::uniform_int_distribution<int> len(8, 40);
    if (kind < 4) {
        c.content = QStringLiteral("https://docs.example.com/projects/%1/pages/%2?ref=mail&utm_source=x").arg(i).arg(i * 7);
        c.category = ClipCategory::links;
        c.renderType = RenderType::link;
        c.label = QStringLiteral("Link");
        c.meta = QStringLiteral("URL");
        c.linkHost = QStringLiteral("docs.example.com");
        c.linkTitle = sentence(rng, 5);
    } else if (kind < 7) {
        c.content = QStringLiteral("kubectl --context prod-%1 rollout restart deployment/api-%2 && kubectl get pods").arg(i).arg(i % 13);
        c.category = ClipCategory::commands;
        c.renderType = RenderType::command;
        c.label = QStringLiteral("Command");
        c.meta = QStringLiteral("Shell");
    } else if (kind < 8) {
        c.content = QStringLiteral("person%1@example.org").arg(i);
        c.category = ClipCategory::emails;
        c.renderType = RenderType::email;
        c.label = QStringLiteral("Email");
        c.meta = QStringLiteral("Email");
    } else if (kind < 9) {
        c.content = QString::number(100000 + i);
        c.category = ClipCategory::numbers;
        c.renderType = RenderType::number;
        c.label = QStringLiteral("Number");
        c.meta = QStringLiteral("Number");
        c.big = true;
    } else if (kind < 10) {
        c.content = QStringLiteral("sk_live_%1abcdEFGHijklMNOPqrstUVWX").arg(i, 8, 16, QLatin1Char('0'));
        c.category = ClipCategory::keys;
        c.renderType = RenderType::key;
        c.label = QStringLiteral("API Key");
        c.meta = QStringLiteral("Hidden");
        c.secret = SecretVerdict{95, SecretKind::providerToken, false, std::nullopt, 1, false};
    } else if (kind < 17) {
        QString paragraph;
        for (int p = 0; p < 4; ++p)
            paragraph += sentence(rng, len(rng)) + QLatin1Char(' ');
        c.content = paragraph;
        c.category = ClipCategory::text;
        c.renderType = RenderType::text;
        c.label = QStringLiteral("Text");
        c.meta = QStringLiteral("%1 chars").arg(paragraph.size());
    } else {
        // Long pasted documents and code: the bulk of a real history's bytes.
        QString doc;
        for (int p = 0; p < 12; ++p)
            doc += sentence(rng, len(rng)) + ((p % 4 == 3) ? QStringLiteral("\n\n") : QStringLiteral(" "));
        c.content = doc;
        c.category = ClipCategory::text;
        c.renderType = RenderType::text;
        c.label = QStringLiteral("Text");
        c.meta = QStringLiteral("%1 chars").arg(doc.size());
    }
    c.displayValue = c.content.trimmed();
    if (i % 5 == 0)
        c.tagIDs = {QUuid::createUuid()};
    if (i % 50 == 0)
        c.customLabel = QStringLiteral("saved %1").arg(i);
    if (!c.secret && i % 4 == 0)
        c.secret = SecretVerdict{5, SecretKind::none, false, std::nullopt, 1, false};
    return c;
}

const QList<ClipItem> &history()
{
    static const QList<ClipItem> clips = [] {
        std::mt19937 rng(42);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<ClipItem> list;
        list.reserve(clipCount);
        for (int i = 0; i < clipCount; ++i)
            list.append(makeClip(rng, i, now));
        return list;
    }();
    return clips;
}

const QByteArray &historyBytes()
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

std::map<std::string, double> &meanSeconds()
{
    static std::map<std::string, double> means;
    return means;
}

template <class Body>
void measure(benchmark::State &state, const char *name, Body body)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    meanSeconds()[name] = total / double(state.iterations());
}

void BM_ClipStoreLoad(benchmark::State &state)
{
    writeHistoryFile();
    SimulatedScheduler scheduler;
    measure(state, "load", [&] {
        ClipStore store(historyPath(), scheduler, images());
        if (store.items().size() != history().size() - 500)  // the 500 keys are not on disk
            state.SkipWithError("history did not load");
        benchmark::DoNotOptimize(store.items().data());
    });
    state.counters["clips"] = double(history().size());
    state.counters["fileMB"] = double(historyBytes().size()) / 1e6;
}

void BM_RawRead(benchmark::State &state)
{
    writeHistoryFile();
    measure(state, "raw-read", [&] {
        QFile file(historyPath());
        file.open(QIODevice::ReadOnly);
        QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.data());
    });
}

void BM_AddAndSave(benchmark::State &state)
{
    // The history is full, so each add also drops the oldest clip: the steady state of a long user.
    writeHistoryFile();
    SimulatedScheduler scheduler;
    ClipStore store(historyPath(), scheduler, images());
    for (int i = 0; store.items().size() < ClipStore::hardCap; ++i) {
        ClipItem c = history().at(i % 100);
        c.id = QUuid::createUuid();
        c.content += QString::number(i);
        store.add(c);
    }
    std::mt19937 rng(7);
    int n = 0;
    measure(state, "add", [&] {
        ClipItem c = makeClip(rng, 11 + 20 * (n % 100), scheduler.now());
        c.content = QStringLiteral("new copy %1 ").arg(n++) + c.content;
        store.add(c);
    });
}

void BM_RawWrite(benchmark::State &state)
{
    const QString path = folder().path() + QStringLiteral("/raw.json");
    measure(state, "raw-write", [&] {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(historyBytes()) != historyBytes().size())
            state.SkipWithError("write failed");
    });
}

void BM_RawSafeWrite(benchmark::State &state)
{
    // The same bytes through the file layer alone: temporary file, sync, rename.
    const QString path = folder().path() + QStringLiteral("/safe.json");
    measure(state, "raw-safe-write", [&] { StoreFile::write(historyBytes(), path, QStringLiteral("history")); });
}

void BM_EncodeOnly(benchmark::State &state)
{
    measure(state, "encode", [&] {
        auto bytes = RecordCodec::encodeClips(history(), &ClipStore::isWrittenToDisk);
        benchmark::DoNotOptimize(bytes->data());
    });
}

void BM_ParseOnly(benchmark::State &state)
{
    measure(state, "parse", [&] {
        QByteArray copy = historyBytes();
        rapidjson::Document doc;
        doc.ParseInsitu(copy.data());
        benchmark::DoNotOptimize(doc.IsArray());
    });
}

void BM_CommandRecheckOnly(benchmark::State &state)
{
    QList<ClipItem> clips = history();
    measure(state, "derive", [&] {
        for (ClipItem &c : clips)
            deriveCommandType(c);
    });
}

void BM_RescoreWholeHistory(benchmark::State &state)
{
    // Every clip unscored: the worst case after an upgrade of the model.
    QList<ClipItem> clips = history();
    for (ClipItem &c : clips)
        c.secret.reset();
    measure(state, "rescore", [&] {
        RescoreResult result = SecretRescoring::score(clips, {});
        benchmark::DoNotOptimize(result.verdicts.size());
    });
}

void BM_LoadedMemory(benchmark::State &state)
{
    writeHistoryFile();
    SimulatedScheduler scheduler;
    for (auto _ : state) {
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        auto store = std::make_unique<ClipStore>(historyPath(), scheduler, images());
        const size_t after = mallinfo2().uordblks;
        const double ratio = double(after - before) / double(historyBytes().size());
        state.counters["heapMB"] = double(after - before) / 1e6;
        state.counters["xFile"] = ratio;
        meanSeconds()["memory-ratio"] = ratio;
        meanSeconds()["memory-mb"] = double(after - before) / 1e6;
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

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AppPaths::setRunningTests(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto &m = meanSeconds();
    std::printf("history file: %.1f MB, %d clips\n", double(historyBytes().size()) / 1e6, clipCount);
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
        std::printf("loaded memory: %.1f MB, %.2fx the file\n", m["memory-mb"], m["memory-ratio"]);
    return 0;
}
