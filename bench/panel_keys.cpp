// The clipboard panel driven from the keyboard over the 10,000-clip history, on a real X display
// (QT_QPA_PLATFORM=xcb under Xvfb), in process, each step timed from the key event to what it causes:
//   - an arrow key to the painted frame, one press at a time and at key-repeat pace;
//   - Return to the clip's text in another client (the capture test client's paste target), through the
//     live clipboard, focus hand-back and XTest paste chord;
//   - Delete and Ctrl+Z to the repainted row, then to "history.json" replaced by the store writer;
//   - Space to the inline editor holding the keyboard with its caret placed, for a short clip and for a
//     70,000-character one.
// Median, p95 and maximum of each, wall time; beside it the main thread's own CPU time for the step
// (median), which a machine loaded by other work inflates far less.
// Usage: bench_panel_keys [path of capture_test_client]  (default: beside the tests)
#include "HistoryFixture.h"
#include "ProcessFigures.h"

#include "capture/ClipboardMonitor.h"
#include "capture/Paster.h"
#include "core/AppPaths.h"
#include "core/DebugLog.h"
#include "design/AppFont.h"
#include "design/ClipboardPanelSurface.h"
#include "panel/CardRow.h"
#include "panel/ClipboardPanel.h"
#include "panel/ClipboardView.h"
#include "panel/ClipboardViewModel.h"
#include "panel/InlineCardEditor.h"
#include "panel/PanelActions.h"
#include "panel/SuggestionSource.h"
#include "platform/LiveScheduler.h"
#include "platform/NotificationCenter.h"
#include "platform/linux/LiveFrontmostApplication.h"
#include "platform/linux/LiveKeySender.h"
#include "platform/linux/LiveClipboardReader.h"
#include "platform/linux/LivePasteboard.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedAccessibilityTrust.h"
#include "platform/sim/SimulatedAppearance.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/FolderStore.h"
#include "stores/RecordCodec.h"
#include "stores/SettingsStore.h"
#include "stores/StoreWriter.h"
#include "stores/TagStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>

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
    LivePasteboard pasteboard;
    LiveClipboardReader reader;
    LiveFrontmostApplication frontmost{scheduler};
    LiveKeySender keys;
    std::unique_ptr<ClipboardMonitor> monitor;
    std::unique_ptr<Paster> paster;

    World()
    {
        QFile file(dir.filePath("history.json"));
        file.open(QIODevice::WriteOnly);
        file.write(*RecordCodec::encodeClips(bench::history(), &ClipStore::isWrittenToDisk));
        file.close();
        store = std::make_unique<ClipStore>(dir.filePath("history.json"), scheduler, images, writer);
        monitor = std::make_unique<ClipboardMonitor>(*store, pasteboard, reader, frontmost, scheduler);
        paster = std::make_unique<Paster>(*monitor, keys, trust, frontmost, scheduler);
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
        env.monitor = monitor.get();
        env.paster = paster.get();
        return env;
    }
};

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

// Counts paints anywhere inside an inline editor: the editor can paint before the bench sees it open, so
// a watcher installed on its viewport afterwards would wait for the caret's next blink instead.
class EditorPaintWatch : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            for (auto* widget = qobject_cast<QWidget*>(object); widget; widget = widget->parentWidget())
                if (qobject_cast<InlineCardEditor*>(widget)) {
                    painted = true;
                    break;
                }
        return false;
    }
    bool painted = false;
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Stats {
    std::vector<double> ms;
    std::vector<double> cpu;
    double cpuStart = 0;
    // Brackets one step's main-thread CPU time.
    void begin() { cpuStart = threadCpuMs(); }
    void end() { cpu.push_back(threadCpuMs() - cpuStart); }
    void print(const char* name) const
    {
        if (ms.empty())
            return;
        std::printf("%-46s median %7.2f ms  p95 %7.2f ms  max %7.2f ms  cpu median %6.2f ms  (n=%zu)\n", name,
            bench::percentile(ms, 0.5), bench::percentile(ms, 0.95), *std::max_element(ms.begin(), ms.end()),
            bench::percentile(cpu, 0.5), ms.size());
    }
};

void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// A key press delivered as the display delivers it: to the widget with the keyboard, through the
// application's filters.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}, bool repeat = false)
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (!target)
        return;
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text, repeat);
    QCoreApplication::sendEvent(target, &down);
}

template <class Step> double toPaint(PaintWatch& watch, Step step)
{
    watch.painted = false;
    QElapsedTimer clock;
    clock.start();
    step();
    while (!watch.painted && clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return double(clock.nsecsElapsed()) / 1e6;
}

struct Bench {
    World& w;
    ClipboardPanel panel;
    ClipboardView* view = nullptr;
    PaintWatch watch;

    explicit Bench(World& world) : w(world)
    {
        view = new ClipboardView(w.environment());
        ClipboardPanelSurfaceWidget::prepareWindow(&panel);
        panel.setContent(view);
        panel.setGeometry(12, 656, 1488, 318);
        w.paster->setHidePanel([this] {
            w.notifications.post(AppNotification::panelWillHide);
            panel.hide();
            w.notifications.post(AppNotification::panelDidHide);
        });
    }

    void watchPaints()
    {
        for (QWidget* widget : panel.findChildren<QWidget*>())
            widget->installEventFilter(&watch);
    }

    bool show()
    {
        w.notifications.post(AppNotification::panelWillShow);
        panel.show();
        panel.raise();
        panel.activateWindow();
        const bool active = spinUntil([&] { return panel.isActiveWindow() && QApplication::focusWidget(); }, 3000);
        watchPaints();
        spin(250); // slides and fades come to rest
        return active;
    }

    void arrows()
    {
        Stats single, repeat;
        for (int i = 0; i < 60; ++i) {
            single.begin();
            single.ms.push_back(toPaint(watch, [] { press(Qt::Key_Right); }));
            single.end();
            spin(20);
        }
        for (int i = 0; i < 60; ++i) {
            single.begin();
            single.ms.push_back(toPaint(watch, [] { press(Qt::Key_Left); }));
            single.end();
        }
        // Key repeat: a press every 33 ms (30 Hz), whatever the last frame did.
        for (int i = 0; i < 90; ++i) {
            QElapsedTimer pace;
            pace.start();
            repeat.begin();
            repeat.ms.push_back(toPaint(watch, [i] { press(i < 45 ? Qt::Key_Right : Qt::Key_Left, {}, {}, true); }));
            repeat.end();
            while (pace.elapsed() < 33)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        single.print("arrow key to frame");
        repeat.print("arrow key to frame at key repeat");
    }

    void deleteAndUndo()
    {
        Stats row, undoRow, file, undoFile;
        bench::FileReplacedWatch replaced(w.dir.path(), QStringLiteral("history.json"));
        for (int i = 0; i < 20; ++i) {
            w.writer.flush();
            replaced.drain();
            QElapsedTimer clock;
            clock.start();
            const auto start = std::chrono::steady_clock::now();
            row.begin();
            row.ms.push_back(toPaint(watch, [] { press(Qt::Key_Delete); }));
            row.end();
            if (const auto at = replaced.wait(std::chrono::milliseconds(2000)))
                file.ms.push_back(std::chrono::duration<double, std::milli>(*at - start).count());
            w.writer.flush();
            replaced.drain();
            const auto undoStart = std::chrono::steady_clock::now();
            undoRow.begin();
            undoRow.ms.push_back(toPaint(watch, [] { press(Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a")); }));
            undoRow.end();
            if (const auto at = replaced.wait(std::chrono::milliseconds(2000)))
                undoFile.ms.push_back(std::chrono::duration<double, std::milli>(*at - undoStart).count());
            spin(30);
        }
        row.print("Delete to repainted row");
        file.print("Delete to history.json replaced");
        undoRow.print("Ctrl+Z to repainted row");
        undoFile.print("Ctrl+Z to history.json replaced");
    }

    // Space on the clip selected now, to the editor's text holding the keyboard with its caret at the end,
    // painted; Escape closes it again.
    double spaceToEditor(Stats& stats)
    {
        EditorPaintWatch editorPaints;
        qApp->installEventFilter(&editorPaints);
        stats.begin();
        QElapsedTimer clock;
        clock.start();
        press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        spinUntil(
            [&] {
                InlineCardEditor* editor = view->row()->editor();
                return editor && QApplication::focusWidget() == editor->textEdit() && editorPaints.painted;
            },
            2000);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        stats.end();
        qApp->removeEventFilter(&editorPaints);
        press(Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
        spin(30);
        return ms;
    }

    void editor()
    {
        Stats small, large;
        for (int i = 0; i < 20; ++i)
            small.ms.push_back(spaceToEditor(small));
        small.print("Space to editor with caret");
        // A 70,000-character clip first in the row.
        QString big;
        std::mt19937 rng(7);
        while (big.size() < 70000)
            big += bench::sentence(rng, 12) + QLatin1Char('\n');
        big.truncate(70000);
        ClipItem clip;
        clip.id = QUuid::createUuid();
        clip.content = big;
        clip.displayValue = big.left(200);
        clip.label = QStringLiteral("Text");
        clip.sourceAppName = QStringLiteral("Text Editor");
        clip.date = QDateTime::currentDateTimeUtc();
        w.store->add(clip);
        view->model().setSelectedID(clip.id);
        spin(100);
        for (int i = 0; i < 10; ++i)
            large.ms.push_back(spaceToEditor(large));
        large.print("Space to editor, 70,000-character clip");
    }

    void returnToTarget(const QString& client)
    {
        QProcess target;
        target.start(client, {QStringLiteral("paste-target")});
        QString received;
        QObject::connect(&target, &QProcess::readyReadStandardOutput, [&] {
            while (target.canReadLine())
                received += QString::fromUtf8(target.readLine());
        });
        if (!spinUntil([&] { return received.contains(QStringLiteral("ready")); }, 10000)) {
            std::printf("paste target not ready: Return to text not measured\n");
            return;
        }
        Stats pasted;
        for (int i = 0; i < 25; ++i) {
            const QString marker = QStringLiteral("paste-%1-%2").arg(i).arg(QUuid::createUuid().toString().mid(1, 6));
            ClipItem clip;
            clip.id = QUuid::createUuid();
            clip.content = marker;
            clip.displayValue = marker;
            clip.label = QStringLiteral("Text");
            clip.sourceAppName = QStringLiteral("Text Editor");
            clip.date = QDateTime::currentDateTimeUtc();
            w.store->add(clip);
            spin(80); // the target has the keyboard again after the last paste
            w.frontmost.rememberActiveWindow();
            if (!show())
                continue;
            view->model().setSelectedID(w.store->items().front().id);
            received.clear();
            QElapsedTimer clock;
            clock.start();
            pasted.begin();
            press(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            if (spinUntil([&] { return received.contains(marker); }, 3000)) {
                pasted.ms.push_back(double(clock.nsecsElapsed()) / 1e6);
                pasted.end();
            }
        }
        pasted.print("Return to text in the target");
        target.kill();
        target.waitForFinished(2000);
    }
};

} // namespace

int main(int argc, char** argv)
{
    AppPaths::setRunningTests(true);
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("needs an X display: QT_QPA_PLATFORM=xcb under Xvfb\n");
        return 0;
    }
    const QString client = argc > 1
        ? QString::fromLocal8Bit(argv[1])
        : QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/capture_test_client");
    World w;
    Bench bench(w);
    std::printf("history: %lld clips\n", qlonglong(w.store->items().size()));
    if (!bench.show()) {
        std::printf("the panel never got the keyboard\n");
        return 1;
    }
    bench.arrows();
    bench.deleteAndUndo();
    bench.editor();
    bench.returnToTarget(client);
    return 0;
}
