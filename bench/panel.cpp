// The clipboard panel's view with the full 10,000-clip history (~14 MB):
//   - the search filter alone (typed queries, ASCII and beyond, a pasted query matching nothing), in Google Benchmark;
//   - the panel's slab drawn whole against pieced from its small render;
//   - with a display (QT_QPA_PLATFORM=xcb under Xvfb): the real view in a window, timed from each
//     event to the end of the paint it causes: "Gloamer.panelWillShow" to the first frame (warm),
//     each search keystroke to the painted row, and each scroll step; median, p95 and maximum;
//   - the card widgets alive at most, and the memory (PSS) the shown, scrolled view adds;
//   - the view timings again with a 200 MB text as the newest clip, whose card is on screen;
//   - a poster (a 20,000 x 20,000 PNG) as the newest clip: show to first frame at the first show
//     after a launch (fresh view, nothing decoded), at later shows, and 0.3 s after it was copied,
//     while its capture still checks it; and when its picture reached the card.
#include "HistoryFixture.h"
#include "../tests/capture/UniformPng.h"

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
#include "capture/ClipboardMonitor.h"
#include "panel/CardPaintCache.h"
#include "panel/ClipCardView.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedClipboardReader.h"
#include "platform/sim/SimulatedFrontmostApplication.h"
#include "platform/sim/SimulatedPasteboard.h"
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
// Queries beyond ASCII: a Latin-1 word, a word of the UTF-16 clips, and one found nowhere.
BENCHMARK_CAPTURE(BM_Filter, typedLatin1, "Z\u00fcrich")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, typedWide, "\u65e5\u672c\u8a9e")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, typedNothingWide, "\u0130stanbul")->Unit(benchmark::kMillisecond);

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

// The panel's view in a window as the real panel places it, with its paints watched.
struct ShownView {
    ClipboardView view;
    PaintWatch watch;

    explicit ShownView(World& w) : view(w.environment())
    {
        ClipboardPanelSurfaceWidget::prepareWindow(&view);
        view.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        view.setGeometry(12, 656, 1488, 318);
        for (QWidget* widget : view.findChildren<QWidget*>())
            widget->installEventFilter(&watch);
        view.installEventFilter(&watch);
    }

    double show(World& w)
    {
        return timed(watch, [&] {
            w.notifications.post(AppNotification::panelWillShow);
            view.show();
        });
    }

    void hide(World& w)
    {
        w.notifications.post(AppNotification::panelWillHide);
        view.hide();
        w.notifications.post(AppNotification::panelDidHide);
        QCoreApplication::processEvents();
    }

    // Milliseconds from `since` until the newest clip's card shows its picture (-1: not within 60 s).
    double pictureArrives(const QElapsedTimer& since)
    {
        while (since.elapsed() < 60000) {
            const std::optional<QUuid> newest = view.model().filteredItems().isEmpty()
                ? std::nullopt
                : std::optional<QUuid>(view.model().filteredItems().first().id);
            const ClipCardView* card = newest ? view.row()->cardFor(*newest) : nullptr;
            if (card && card->face().image)
                return double(since.nsecsElapsed()) / 1e6;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return -1;
    }
};

QByteArray posterPng(World& w)
{
    const QString path = w.dir.filePath(QStringLiteral("poster.png"));
    if (!test::writeUniformPng(path, 20000, 20000, false))
        return {};
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

ClipItem posterClip(World& w, const QByteArray& png)
{
    ClipItem clip;
    clip.id = QUuid::createUuid();
    clip.content = ClipImageStore::fingerprint(png);
    clip.renderType = RenderType::image;
    clip.label = QStringLiteral("Image");
    clip.displayValue = QStringLiteral("20000 \u00D7 20000");
    clip.sourceAppName = QStringLiteral("Viewer");
    clip.date = QDateTime::currentDateTimeUtc();
    clip.meta = QStringLiteral("Image");
    clip.imageFileName = w.images.save(png);
    return clip;
}

void posterView(World& w)
{
    const QByteArray png = posterPng(w);
    std::printf("poster PNG: 20000 x 20000 pixels, %.1f MB\n", double(png.size()) / 1e6);
    const ClipItem poster = posterClip(w, png);
    w.store->add(poster);

    Stats first, warm, arrived;
    for (int launch = 0; launch < 5; ++launch) {
        // A launch: nothing of the picture decoded yet.
        w.images.purgeCache();
        ShownView shown(w);
        QElapsedTimer since;
        since.start();
        first.ms.push_back(shown.show(w));
        arrived.ms.push_back(shown.pictureArrives(since));
        for (int i = 0; i < 5; ++i) {
            shown.hide(w);
            warm.ms.push_back(shown.show(w));
        }
        shown.view.paintCache()->waitForThumbnails();
    }
    first.print("first show after launch to frame");
    warm.print("later show to first frame");
    arrived.print("first show to picture on its card");
    w.store->remove(poster.id);

    // The poster copied, and the panel shown 0.3 s later, while the capture still checks it.
    SimulatedPasteboard pasteboard;
    SimulatedClipboardReader reader(pasteboard);
    SimulatedFrontmostApplication frontmost;
    ClipboardMonitor monitor(*w.store, pasteboard, reader, frontmost, w.scheduler);
    monitor.start();
    Stats capturing, capturedArrived;
    for (int round = 0; round < 3; ++round) {
        w.images.purgeCache();
        ShownView shown(w);
        PasteboardContent content;
        content.set(QString::fromLatin1(kPngType), png);
        QElapsedTimer since;
        since.start();
        pasteboard.simulateCopy(content);
        while (since.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        capturing.ms.push_back(shown.show(w));
        capturedArrived.ms.push_back(shown.pictureArrives(since));
        monitor.waitForImageChecks();
        shown.view.paintCache()->waitForThumbnails();
        QCoreApplication::processEvents();
        if (!w.store->items().isEmpty())
            w.store->remove(w.store->items().first().id);
    }
    capturing.print("show 0.3 s after the copy to frame");
    capturedArrived.print("copy to picture on its card");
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
    std::printf("-- a 20,000 x 20,000 poster as the newest clip\n");
    posterView(world());
    return 0;
}
