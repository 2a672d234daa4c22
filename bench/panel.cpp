// The clipboard panel's view with the full 10,000-clip history (~14 MB):
//   - the search filter alone (a typed query, a pasted query matching nothing), in Google Benchmark;
//   - the panel's slab drawn whole against pieced from its small render;
//   - with a display (QT_QPA_PLATFORM=xcb under Xvfb): the real view in a window, timed from each
//     event to the end of the paint it causes: "Gloamer.panelWillShow" to the first frame (warm),
//     each search keystroke to the painted row, and each scroll step; median, p95 and maximum;
//   - the card widgets alive at most, and the memory (PSS) the shown, scrolled view adds;
//   - the view timings again with a 200 MB text as the newest clip, whose card is on screen.
#include "HistoryFixture.h"

#include "core/AppPaths.h"
#include "core/DebugLog.h"
#include "design/AppFont.h"
#include "design/ClipboardPanelSurface.h"
#include "panel/CardRow.h"
#include "panel/ClipboardView.h"
#include "panel/ClipboardViewModel.h"
#include "panel/HeaderBar.h"
#include "panel/PanelActions.h"
#include "panel/SuggestionSource.h"
#include "platform/NotificationCenter.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedAccessibilityTrust.h"
#include "platform/sim/SimulatedAppearance.h"
#include "platform/LiveScheduler.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/StoreWriter.h"
#include "stores/FolderStore.h"
#include "stores/RecordCodec.h"
#include "stores/SettingsStore.h"
#include "stores/TagStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace gloamer;

namespace {

struct World {
    QTemporaryDir dir;
    FontLibrary fonts{
        [] { return AppFont::registerFonts(AppFont::fontDirectory(AppFont::installedRoots()), DebugLog::shared()); }};
    LiveScheduler scheduler;
    InMemoryDefaultsDomain defaults;
    SettingsStore settings{defaults, [](const QString&) { return true; }};
    StoreWriter writer;
    ClipImageStore images{dir.filePath("images")};
    std::unique_ptr<ClipStore> store;
    TagStore tags{dir.filePath("tags.json"), writer};
    FolderStore folders{dir.filePath("folders.json"), scheduler, writer};
    NotificationCenter notifications;
    SimulatedAppearance appearance;
    SimulatedAccessibilityTrust trust{true};
    PanelActions actions;
    SuggestionSource suggestions;

    // `bigClip`: the newest clip is a text of that many bytes (Latin-1 words and lines) in place of
    // the history's own, so its card is on screen at every show.
    explicit World(qsizetype bigClip = 0)
    {
        QList<ClipItem> clips = bench::history();
        if (bigClip > 0) {
            QByteArray bytes(bigClip, 'w');
            for (qsizetype i = 7; i < bigClip; i += 8)
                bytes[i] = i % 120 == 119 ? '\n' : ' ';
            ClipItem& big = clips.first();
            big.content = ClipText(QLatin1StringView(bytes));
            big.displayValue = big.content;
            big.renderType = RenderType::text;
            big.category = ClipCategory::text;
            big.label = QStringLiteral("Text");
            big.customLabel.reset();
            big.linkTitle.reset();
            big.linkHost.reset();
            big.imageFileName.reset();
            big.secret.reset();
        }
        QFile file(dir.filePath("history.json"));
        file.open(QIODevice::WriteOnly);
        file.write(*RecordCodec::encodeClips(clips, &ClipStore::isWrittenToDisk));
        file.close();
        store = std::make_unique<ClipStore>(dir.filePath("history.json"), scheduler, images, writer);
    }

    PanelEnvironment environment()
    {
        PanelEnvironment env;
        env.store = store.get();
        env.tagStore = &tags;
        env.folderStore = &folders;
        env.settings = &settings;
        env.images = &images;
        env.fonts = &fonts;
        env.scheduler = &scheduler;
        env.notifications = &notifications;
        env.appearance = &appearance;
        env.accessibilityTrust = &trust;
        env.actions = &actions;
        env.suggestions = &suggestions;
        return env;
    }
};

World& world()
{
    static World w;
    return w;
}

// The same history with a 200 MB text as its newest clip.
World& bigClipWorld()
{
    static World w(qsizetype(200) << 20);
    return w;
}

void BM_Filter(benchmark::State& state, const char* query)
{
    ClipboardViewModel model(world().environment());
    for (auto _ : state) {
        model.setSearchText(QString::fromUtf8(query));
        benchmark::DoNotOptimize(model.filteredItems().size());
        model.setSearchText(QString());
    }
    model.setSearchText(QString::fromUtf8(query));
    state.counters["shown"] = double(model.filteredItems().size());
}
BENCHMARK_CAPTURE(BM_Filter, typed, "deploy")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, pastedNothing, "kubectl --context prod-99999 nothing like it")
    ->Unit(benchmark::kMillisecond);

// The panel's slab at the panel's size: drawn whole (what a first frame, or a frame after a resize,
// cost before) against its small render pieced together; and a later frame, pieces only.
void BM_Slab(benchmark::State& state)
{
    const bool pieced = state.range(0) != 0;
    const AppearanceState appearance;
    const ClipboardPanelSurface surface = ClipboardPanelSurface::forSetting(0.5, appearance);
    const QRect rect(0, 0, 1488, 318);
    QImage target(rect.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        if (pieced)
            ClipboardPanelSurface::paintSliced(painter, rect, surface.renderSlice(appearance, 1));
        else
            surface.paint(painter, QRectF(rect), appearance);
    }
}
BENCHMARK(BM_Slab)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SlabFrame(benchmark::State& state)
{
    const AppearanceState appearance;
    const QImage slice = ClipboardPanelSurface::forSetting(0.5, appearance).renderSlice(appearance, 1);
    const QRect rect(0, 0, 1488, 318);
    QImage target(rect.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        ClipboardPanelSurface::paintSliced(painter, rect, slice);
    }
}
BENCHMARK(BM_SlabFrame)->Unit(benchmark::kMillisecond);

double pssMB()
{
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Counts paints of the watched widgets, so a step is timed until the frame it causes is drawn.
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
    bool painted = false;
};

struct Stats {
    std::vector<double> ms;
    void print(const char* name) const
    {
        if (ms.empty())
            return;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        std::printf("%-34s median %6.2f ms  p95 %6.2f ms  max %6.2f ms  (n=%zu)\n", name, s[s.size() / 2],
            s[std::min(s.size() - 1, size_t(double(s.size()) * 0.95))], s.back(), s.size());
    }
};

template <class Step> double timed(PaintWatch& watch, Step step)
{
    watch.painted = false;
    QElapsedTimer clock;
    clock.start();
    step();
    while (!watch.painted && clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Let the paint itself finish: it ran inside processEvents, which has returned.
    return double(clock.nsecsElapsed()) / 1e6;
}

void realView(World& w)
{
    const double idle = pssMB();
    ClipboardView view(w.environment());
    ClipboardPanelSurfaceWidget::prepareWindow(&view);
    view.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    view.setGeometry(12, 656, 1488, 318);
    PaintWatch watch;
    for (QWidget* widget : view.findChildren<QWidget*>())
        widget->installEventFilter(&watch);
    view.installEventFilter(&watch);

    Stats show;
    for (int i = 0; i < 25; ++i) {
        w.notifications.post(AppNotification::panelWillHide);
        view.hide();
        w.notifications.post(AppNotification::panelDidHide);
        QCoreApplication::processEvents();
        show.ms.push_back(timed(watch, [&] {
            w.notifications.post(AppNotification::panelWillShow);
            view.show();
        }));
    }
    show.print("panelWillShow to first frame (warm)");

    QLineEdit* search = view.header()->searchField();
    const int heightBefore = view.height();
    Stats typed, pasted;
    for (int round = 0; round < 5; ++round) {
        search->setFocus();
        for (QChar c : QStringLiteral("deploy budget"))
            typed.ms.push_back(timed(watch, [&] {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QCoreApplication::sendEvent(search, &press);
            }));
        search->clear();
        view.model().setSearchText(QString());
        QCoreApplication::processEvents();
        pasted.ms.push_back(
            timed(watch, [&] { search->insert(QStringLiteral("kubectl --context prod-99999 nothing like it")); }));
        view.model().setSearchText(QString());
        QCoreApplication::processEvents();
    }
    typed.print("keystroke to painted row (typed)");
    pasted.print("pasted query matching nothing");
    // The empty state and the row take turns in the layout; the window keeps its height through them.
    std::printf("view height: %d before the searches, %d after\n", heightBefore, view.height());

    CardRow* row = view.row();
    int most = row->widgetCount();
    Stats scroll;
    const QPointF at(300, 100);
    while (row->scrollOffset() < row->maxScrollOffset()) {
        scroll.ms.push_back(timed(watch, [&] {
            QWheelEvent wheel(at, row->mapToGlobal(at), QPoint(0, -120), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(row, &wheel);
        }));
        most = std::max(most, row->widgetCount());
        if (scroll.ms.size() > 20000)
            break;
    }
    scroll.print("scroll step to painted row");
    std::printf("card widgets at most: %d (row %d wide)\n", most, row->width());
    std::printf("PSS: %.1f MB before the view, %.1f MB shown and scrolled end to end (+%.1f MB)\n", idle, pssMB(),
        pssMB() - idle);
}

} // namespace

int main(int argc, char** argv)
{
    AppPaths::setRunningTests(true);
    QApplication app(argc, argv);
    world();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("no X display: the view timings need QT_QPA_PLATFORM=xcb (run under Xvfb)\n");
        return 0;
    }
    std::printf("-- the history of 10,000 clips\n");
    realView(world());
    // A long clip's card shows a few lines: it costs a show or a scroll step no more than any other.
    std::printf("-- the same with a 200 MB text as the newest clip\n");
    realView(bigClipWorld());
    return 0;
}
