// The settings window over a 10,000-clip history and 10,000 remembered values, on a real X display
// (run under Xvfb with QT_QPA_PLATFORM=xcb): window shown to first frame, cold in 10 fresh processes and
// warm, pane switches, opening the Remembered values page, scrolling its list, and what the shown
// window adds to the process's PSS.
// The rules the panes run (ranking 10,000 values) are timed by Google Benchmark beside them.

#include "HistoryFixture.h"

#include "core/AppPaths.h"
#include "core/DebugLog.h"
#include "design/AppFont.h"
#include "hotkeys/HotKeyManager.h"
#include "app/SlidingPanelPresenter.h"
#include "design/Layout.h"
#include "platform/LiveScheduler.h"
#include "platform/linux/LiveScreens.h"
#include "platform/linux/LiveWindowPresenter.h"
#include "platform/NotificationCenter.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedAppearance.h"
#include "platform/sim/SimulatedHotKeyRegistrar.h"
#include "settings/RememberedValues.h"
#include "settings/RememberedValuesPage.h"
#include "settings/SettingsListGroup.h"
#include "settings/SettingsPanel.h"
#include "settings/SettingsView.h"
#include "settings/HistorySettingsPane.h"
#include "settings/AutofillSettingsPane.h"
#include "settings/PrivacySettingsPane.h"
#include "settings/ShortcutsSettingsPane.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/RecordCodec.h"
#include "stores/SettingsStore.h"
#include "stores/StoreWriter.h"
#include "stores/TagStore.h"
#include "suggestions/SemanticRoleStore.h"
#include "suggestions/SuggestionStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace gloamer;

namespace {

QHash<QString, QList<FieldSuggestion>> learnedValues(int count)
{
    QHash<QString, QList<FieldSuggestion>> entries;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i)
        entries
            [QStringLiteral("org.example.App%1|site%2.example.com|lb=Field %3|email").arg(i % 7).arg(i / 5).arg(i % 5)]
                .append(FieldSuggestion{QStringLiteral("value-%1@example.com").arg(i), i % 9 + 1, now.addSecs(-i), {}});
    return entries;
}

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
    SuggestionStore suggestions{dir.filePath("suggestions.json"), writer};
    SemanticRoleStore roles{dir.filePath("roles.json"), writer};
    SimulatedHotKeyRegistrar registrar;
    HotKeyManager hotKeys{defaults, registrar, scheduler};
    NotificationCenter notifications;
    SimulatedAppearance appearance;
    SettingsEnvironment env;

    World()
    {
        QFile file(dir.filePath("history.json"));
        file.open(QIODevice::WriteOnly);
        file.write(*RecordCodec::encodeClips(bench::history(), &ClipStore::isWrittenToDisk));
        file.close();
        store = std::make_unique<ClipStore>(dir.filePath("history.json"), scheduler, images, writer);
        suggestions.setEntries(learnedValues(10000));
        env = SettingsEnvironment::inert();
        env.stores = SettingsStores{&settings, store.get(), &tags, &suggestions, &roles, &hotKeys};
        env.look = SettingsLook{&fonts, &appearance};
        env.notifications = &notifications;
    }

    std::vector<SettingsPaneSection> sections()
    {
        const auto pane = [](const char* id, const char* title, const char* icon, auto make) {
            return SettingsPane{QString::fromLatin1(id), QString::fromLatin1(title), QString::fromLatin1(icon), false,
                [make](const SettingsPaneContext& c) -> QWidget* { return make(c); }};
        };
        return {SettingsPaneSection{QStringLiteral("Clipboard"),
            {pane("history", "History", "clock", [](auto& c) { return new HistorySettingsPane(c); }),
                pane("autofill", "Autofill", "wand.and.stars", [](auto& c) { return new AutofillSettingsPane(c); }),
                pane("privacy", "Privacy", "hand.raised", [](auto& c) { return new PrivacySettingsPane(c); }),
                pane("shortcuts", "Shortcuts", "command", [](auto& c) { return new ShortcutsSettingsPane(c); })}}};
    }
};

World& world()
{
    static World w;
    return w;
}

void BM_RankRememberedValues(benchmark::State& state)
{
    RememberedValues values;
    values.entries = world().suggestions.entries();
    for (auto _ : state)
        benchmark::DoNotOptimize(values.rows(RememberedValues::Segment::forField, {}));
}
BENCHMARK(BM_RankRememberedValues)->Unit(benchmark::kMillisecond);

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

// Notes the next paint anywhere in the window, so a step is timed until the frame it causes is drawn.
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
        std::printf("%-40s median %6.2f ms  p95 %6.2f ms  p99 %6.2f ms  max %6.2f ms  (n=%zu)\n", name, s[s.size() / 2],
            s[std::min(s.size() - 1, size_t(double(s.size()) * 0.95))],
            s[std::min(s.size() - 1, size_t(double(s.size()) * 0.99))], s.back(), s.size());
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
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    // Without a running event loop nothing deletes what deleteLater() handed over; the program's loop does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

void watchAll(QWidget& root, PaintWatch& watch)
{
    root.installEventFilter(&watch);
    for (QWidget* widget : root.findChildren<QWidget*>())
        widget->installEventFilter(&watch);
}

// One fresh process: the stores loaded, nothing of the window built yet; then what showSettings()
// does the first time (the panel with its view, the presenter's show) until the first frame is drawn.
int coldChild()
{
    World& w = world();
    LiveScreens screens;
    LiveWindowPresenter windows(screens);
    SlidingPanelPresenter presenter(windows, w.notifications, &w.appearance,
        {AppNotification::settingsWillShow, AppNotification::settingsWillHide, {}},
        SlidingPanelPresenter::Motion{.rise = 20,
            .drop = 20,
            .showDuration = std::chrono::milliseconds(200),
            .hideDuration = std::chrono::milliseconds(260),
            .stillWhenMotionReduced = false,
            .activatesApp = true},
        [&windows](QWidget& window, const QRectF& frame, double alpha, Scheduler::Duration duration,
            AnimationCurve curve, std::function<void()> onComplete) {
            windows.animateSlide(window, frame, alpha, duration, curve, std::move(onComplete));
        });
    QCoreApplication::processEvents();
    PaintWatch watch;
    const double ms = timed(watch, [&] {
        auto* panel = new SettingsPanel();
        panel->setContent(new SettingsView(
            w.env, [&w] { return w.sections(); }, [] {}));
        presenter.adopt(panel);
        watchAll(*panel, watch);
        const auto area = screens.mainScreen();
        presenter.show(
            Layout::centeredFrame(QSizeF(760, 600), area ? std::optional(area->visibleFrame) : std::nullopt));
    });
    std::printf("cold %.3f\n", ms);
    return 0;
}

void coldStarts(const QString& self)
{
    Stats cold;
    for (int i = 0; i < 10; ++i) {
        QProcess child;
        child.start(self, {QStringLiteral("--cold-child")});
        if (!child.waitForFinished(60000))
            break;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
            if (line.startsWith("cold "))
                cold.ms.push_back(line.mid(5).toDouble());
    }
    cold.print("showSettings() to first frame (cold)");
}

// `--only=<step>` runs one step (cold, switch, remembered, scroll; the window is still built and shown
// once), so a profiler sees that step alone.
bool runs(const char* step)
{
    const QStringList args = QCoreApplication::arguments();
    for (const QString& arg : args)
        if (arg.startsWith(QLatin1String("--only=")))
            return arg.mid(7) == QLatin1String(step);
    return true;
}

void realWindow()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("no X display: the window timings need QT_QPA_PLATFORM=xcb (run under Xvfb)\n");
        return;
    }
    if (runs("cold"))
        coldStarts(QCoreApplication::applicationFilePath());
    World& w = world();
    const double idle = pssMB();
    PaintWatch watch;
    Stats first;
    std::unique_ptr<SettingsView> view;
    first.ms.push_back(timed(watch, [&] {
        view = std::make_unique<SettingsView>(
            w.env, [&w] { return w.sections(); }, [] {});
        view->setWindowFlags(Qt::FramelessWindowHint);
        view->setGeometry(100, 100, 760, 600);
        watchAll(*view, watch);
        view->show();
    }));
    first.print("first show to first frame (in process)");
    const double shown = pssMB();

    Stats warm;
    for (int i = 0; i < (runs("warm") ? 25 : 0); ++i) {
        w.notifications.post(AppNotification::settingsWillHide);
        view->hide();
        QCoreApplication::processEvents();
        warm.ms.push_back(timed(watch, [&] {
            w.notifications.post(AppNotification::settingsWillShow);
            view->show();
        }));
    }
    warm.print("show to first frame (warm)");

    Stats switches;
    const char* panes[] = {"general", "history", "autofill", "privacy", "shortcuts", "advanced"};
    for (int round = 0; round < (runs("switch") ? 10 : 0); ++round)
        for (const char* id : panes) {
            // Choosing the pane already shown is no switch and draws nothing.
            if (view->shownPaneID() == QLatin1String(id))
                continue;
            switches.ms.push_back(timed(watch, [&] {
                view->select(QString::fromLatin1(id));
                watchAll(*view, watch);
            }));
        }
    switches.print("pane switch to painted frame");

    Stats open;
    for (int round = 0; round < (runs("remembered") ? 10 : 1); ++round) {
        view->select(QStringLiteral("autofill"));
        QCoreApplication::processEvents();
        open.ms.push_back(timed(watch, [&] {
            view->openSubpage(RememberedValuesPage::subpage());
            watchAll(*view, watch);
        }));
    }
    open.print("Remembered values (10,000) opened");

    auto* page = qobject_cast<RememberedValuesPage*>(view->shownContent());
    SettingsListGroup* list = page ? page->list()->list() : nullptr;
    if (list && runs("scroll")) {
        watchAll(*view, watch);
        Stats scroll;
        int steps = 0;
        while (list->verticalScrollBar()->value() < list->verticalScrollBar()->maximum() && steps++ < 3000)
            scroll.ms.push_back(timed(watch, [&] {
                list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 120);
                watchAll(*list, watch);
            }));
        scroll.print("scroll step to painted frame");
        std::printf("rows alive after scrolling end to end: %lld\n", static_cast<long long>(list->findChildren<SettingsListItem*>().size()));
    }
    std::printf("PSS: %.1f MB before the window, %.1f MB first shown (+%.1f MB), %.1f MB after the runs (+%.1f MB)\n",
        idle, shown, shown - idle, pssMB(), pssMB() - idle);
}

} // namespace

int main(int argc, char** argv)
{
    AppPaths::setRunningTests(true);
    QApplication app(argc, argv);
    if (QCoreApplication::arguments().contains(QStringLiteral("--cold-child")))
        return coldChild();
    world();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    realWindow();
    return 0;
}
