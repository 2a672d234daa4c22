// StoreFile's write (encode-free: atomic replace, sync, 0600) and read against a plain QFile write and
// read of the same 14 MB, the size of a full clip history. Prints the write and read ratios at the end.
#include "core/AppPaths.h"
#include "core/StoreFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

using namespace gloamer;

namespace {

constexpr qsizetype fileSize = 14 * 1024 * 1024;

QByteArray payload()
{
    QByteArray bytes;
    bytes.reserve(fileSize);
    bytes.append('[');
    for (int i = 0; bytes.size() < fileSize - 200; ++i)
        bytes.append(QStringLiteral("{\"id\":\"%1\",\"text\":\"clip number %1 with some words\",\"date\":7.5e8},")
                         .arg(i)
                         .toUtf8());
    bytes.append("{}]");
    return bytes;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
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
    state.SetBytesProcessed(state.iterations() * fileSize);
    meanSeconds()[name] = total / double(state.iterations());
}

void BM_StoreFileWrite(benchmark::State& state)
{
    const QByteArray bytes = payload();
    const QString path = folder().path() + "/history.json";
    measure(state, "store-write", [&] {
        if (!StoreFile::write(bytes, path, "history"))
            state.SkipWithError("write failed");
    });
}

void BM_PlainWrite(benchmark::State& state)
{
    const QByteArray bytes = payload();
    const QString path = folder().path() + "/plain.json";
    measure(state, "plain-write", [&] {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            state.SkipWithError("write failed");
    });
}

void BM_StoreFileRead(benchmark::State& state)
{
    const QString path = folder().path() + "/history.json";
    StoreFile::write(payload(), path, "history");
    measure(state, "store-read", [&] {
        auto bytes = StoreFile::read(path, "history");
        benchmark::DoNotOptimize(bytes);
    });
}

void BM_PlainRead(benchmark::State& state)
{
    const QString path = folder().path() + "/plain.json";
    QFile out(path);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(payload());
    out.close();
    measure(state, "plain-read", [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        auto bytes = file.readAll();
        benchmark::DoNotOptimize(bytes);
    });
}

BENCHMARK(BM_StoreFileWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    AppPaths::setRunningTests(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto& m = meanSeconds();
    if (m.count("store-write") && m.count("plain-write"))
        std::printf("StoreFile.write / plain write: %.2fx (%.1f ms vs %.1f ms)\n", m["store-write"] / m["plain-write"],
            m["store-write"] * 1e3, m["plain-write"] * 1e3);
    if (m.count("store-read") && m.count("plain-read"))
        std::printf("StoreFile.read / plain read:   %.2fx (%.1f ms vs %.1f ms)\n", m["store-read"] / m["plain-read"],
            m["store-read"] * 1e3, m["plain-read"] * 1e3);
    return 0;
}
