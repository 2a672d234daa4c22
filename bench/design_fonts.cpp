// Font requests happen on every redraw; after the first one a request must cost one locked lookup.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include "core/DebugLog.h"
#include "design/AppFont.h"
#include "design/FallbackWarning.h"
#include "design/FontCache.h"
#include "design/TypeScale.h"

using namespace gloamer;

namespace {

FontLibrary& library()
{
    static DebugLog log;
    static FontCache cache;
    static FallbackWarning warnings(log);
    static FontLibrary lib(
        [] {
            // The build stages the fonts beside the application executables.
            return AppFont::registerFonts(QDir(QCoreApplication::applicationDirPath()).filePath("../bin/fonts"), log);
        },
        cache, warnings);
    return lib;
}

void BM_CachedUiFont(benchmark::State& state)
{
    library().ui(13, FontWeight::semibold, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(library().ui(13, FontWeight::semibold, false));
}
BENCHMARK(BM_CachedUiFont);

void BM_CachedTabularFont(benchmark::State& state)
{
    library().ui(11, FontWeight::regular, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(library().ui(11, FontWeight::regular, true));
}
BENCHMARK(BM_CachedTabularFont);

void BM_TypeScaleStyle(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TypeScale::rowLabel(library()));
}
BENCHMARK(BM_TypeScaleStyle);

void BM_FirstRequestOfANewSize(benchmark::State& state)
{
    double size = 8;
    for (auto _ : state) {
        size += 1;
        benchmark::DoNotOptimize(library().ui(size, FontWeight::medium, false));
    }
}
BENCHMARK(BM_FirstRequestOfANewSize)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
