// The panel header with a display (QT_QPA_PLATFORM=xcb under Xvfb), each step timed from its event to
// the end of the paint it causes; median, p95 and maximum:
//   - the tag button, and the panel's own "open the picker" (what "#" in the card row sets), to the
//     picker's first painted frame;
//   - a filter keystroke in the picker over 500 tags to the painted list;
//   - a pointer move dragging a folder pill among 50 folders to the painted strip.
#include "core/AppPaths.h"
#include "core/DebugLog.h"
#include "design/AppFont.h"
#include "design/ClipboardPanelSurface.h"
#include "panel/ClipboardView.h"
#include "panel/ClipboardViewModel.h"
#include "panel/FolderStrip.h"
#include "panel/HeaderBar.h"
#include "panel/PanelActions.h"
#include "panel/Popover.h"
#include "panel/SearchFieldView.h"
#include "panel/SuggestionSource.h"
#include "panel/TagPickerPopover.h"
#include "design/SettingsHoverButtonStyle.h"
#include "platform/LiveScheduler.h"
#include "platform/NotificationCenter.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedAccessibilityTrust.h"
#include "platform/sim/SimulatedAppearance.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/FolderStore.h"
#include "stores/SettingsStore.h"
#include "stores/StoreWriter.h"
#include "stores/TagStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>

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
    ClipStore store{dir.filePath("history.json"), scheduler, images, writer};
    TagStore tags{dir.filePath("tags.json"), writer};
    FolderStore folders{dir.filePath("folders.json"), scheduler, writer};
    NotificationCenter notifications;
    SimulatedAppearance appearance;
    SimulatedAccessibilityTrust trust{true};
    PanelActions actions;
    SuggestionSource suggestions;

    PanelEnvironment environment()
    {
        PanelEnvironment env;
        env.store = &store;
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

// Counts paints of the watched widgets, so a step is timed until the frame it causes is drawn.
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
    void watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>())
            child->installEventFilter(this);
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
        std::printf("%-44s median %6.2f ms  p95 %6.2f ms  max %6.2f ms  (n=%zu)\n", name, s[s.size() / 2],
            s[std::min(s.size() - 1, size_t(double(s.size()) * 0.95))], s.back(), s.size());
    }
};

template <class Step> double timed(PaintWatch& watch, Step step, double* stepMs = nullptr)
{
    watch.painted = false;
    QElapsedTimer clock;
    clock.start();
    step();
    if (stepMs)
        *stepMs = double(clock.nsecsElapsed()) / 1e6;
    while (!watch.painted && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(clock.nsecsElapsed()) / 1e6;
}

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv)
{
    AppPaths::setRunningTests(true);
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("no X display: the header timings need QT_QPA_PLATFORM=xcb (run under Xvfb)\n");
        return 0;
    }
    World w;
    const QStringList words{
        "Recipes", "Work", "Café", "Travel", "Invoices", "Family", "Ideas", "Reading", "Code", "Music"};
    for (int i = 0; i < 500; ++i)
        w.tags.add(QStringLiteral("%1 %2").arg(words[i % words.size()]).arg(i), QStringLiteral("5e9eff"));
    for (int i = 0; i < 50; ++i)
        w.folders.add(QStringLiteral("Folder %1").arg(i), QStringLiteral("ff9f0a"));
    for (int i = 0; i < 200; ++i) {
        ClipItem item;
        item.id = QUuid::createUuid();
        item.content = QStringLiteral("clip number %1 with some text").arg(i);
        item.displayValue = item.content;
        item.label = QStringLiteral("Text");
        item.date = QDateTime::currentDateTimeUtc();
        w.store.add(item);
    }

    ClipboardView view(w.environment());
    ClipboardPanelSurfaceWidget::prepareWindow(&view);
    view.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    view.setGeometry(12, 656, 1488, 318);
    view.show();
    view.activateWindow();
    settle(300);
    HeaderBar& header = *view.header();
    ClipboardViewModel& model = view.model();

    Stats button, flag, filter, built;
    for (int round = 0; round < 200; ++round) {
        const bool useButton = round % 2 == 0;
        PaintWatch watch;
        double stepMs = 0;
        const double ms = timed(
            watch,
            [&] {
                if (useButton)
                    header.searchFieldView()->tagButton()->click();
                else
                    model.setShowTagPicker(true);
                if (Popover* popover = header.tagPickerPopover())
                    watch.watch(popover);
            },
            &stepMs);
        (useButton ? button : flag).ms.push_back(ms);
        built.ms.push_back(stepMs);
        if (qEnvironmentVariableIsSet("BENCH_TRACE"))
            std::printf("round %d %s %.2f (step %.2f)\n", round, useButton ? "button" : "flag", ms, stepMs);
        settle(20);
        // A few filter keystrokes over the 500 tags in every other picker.
        if (!useButton && header.tagPicker()) {
            PaintWatch listWatch;
            listWatch.watch(header.tagPickerPopover());
            QLineEdit* field = header.tagPicker()->filterField();
            for (QChar c : QStringLiteral("cafe 1")) {
                filter.ms.push_back(timed(listWatch, [&] {
                    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                    QCoreApplication::sendEvent(field, &press);
                }));
            }
            for (int i = 0; i < 6; ++i)
                filter.ms.push_back(timed(listWatch, [&] {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
                    QCoreApplication::sendEvent(field, &press);
                }));
        }
        model.setShowTagPicker(false);
        view.activateWindow();
        settle(30);
    }
    button.print("tag button to the picker's first frame");
    flag.print("open-the-picker (\"#\") to its first frame");
    built.print("  of which building and showing the picker");
    filter.print("filter keystroke, 500 tags, to frame");

    // Dragging a pill among 50 folders.
    FolderStrip& strip = *header.folderStrip();
    PaintWatch stripWatch;
    strip.installEventFilter(&stripWatch);
    Stats reorder;
    for (int round = 0; round < 3; ++round) {
        const QUuid first = w.folders.folders().front().id;
        const QPointF start = strip.toWidget(strip.folderFrames().value(first).center());
        QMouseEvent press(
            QEvent::MouseButtonPress, start, strip.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&strip, &press);
        // Moves under 6 points start no drag and draw nothing: the drag starts untimed.
        const QPointF begun = start + QPointF(6, 0);
        QMouseEvent startMove(
            QEvent::MouseMove, begun, strip.mapToGlobal(begun), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&strip, &startMove);
        settle(20);
        for (int dx = 8; dx < 600; dx += 2) {
            const QPointF at = start + QPointF(dx, 0);
            reorder.ms.push_back(timed(stripWatch, [&] {
                QMouseEvent move(
                    QEvent::MouseMove, at, strip.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(&strip, &move);
            }));
        }
        const QPointF end = start + QPointF(598, 0);
        QMouseEvent release(
            QEvent::MouseButtonRelease, end, strip.mapToGlobal(end), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&strip, &release);
        settle(400);
    }
    reorder.print("reorder pointer move, 50 folders, to frame");
    return 0;
}
