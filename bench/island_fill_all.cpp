// The island and Fill All of the whole program in process, on a real X display (QT_QPA_PLATFORM=xcb
// under Xvfb) with live accessibility, hot keys, key monitor and XTest, over the capture test client's
// ten-field Qt form and then the GTK 3 form of the field tests. Each step is timed from the input event
// sent through XTest to the end of the paint it causes (or to the value in the form's field):
//   - focus moved by Tab to the island painted for the new field, and from the focus handler (the end of
//     the 0.15 s debounce) to that paint;
//   - the first showing after launch, in five fresh launches of this program (the maximum counts);
//   - a raw Right to the island's repaint; a typed letter to the narrowed island, less the 0.3 s settle;
//   - the magic-paste chord to the island's value in the field;
//   - the Fill All chord to the preview painted; Down/Up in the preview to its repaint;
//   - Return to ten fields filled (the result shown; Qt form);
// and the process's PSS idle, with both shown, and after 1,000 island show/hide cycles.
// Usage: bench_island_fill_all [path of capture_test_client]  (default: beside the tests)
#include "ProcessFigures.h"

#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/ClipboardModule.h"
#include "core/AppIconProvider.h"
#include "core/DebugLog.h"
#include "design/AppFont.h"
#include "fields/FocusedFieldSource.h"
#include "notch/FillAllController.h"
#include "notch/NotchSuggestionController.h"
#include "notch/NotchTypingFilter.h"
#include "platform/LiveScheduler.h"
#include "platform/NotificationCenter.h"
#include "platform/linux/LiveAccessibility.h"
#include "platform/linux/LiveAccessibilityTrust.h"
#include "platform/linux/LiveAnnouncer.h"
#include "platform/linux/LiveClipboardReader.h"
#include "platform/linux/LiveFrontmostApplication.h"
#include "platform/linux/LiveGlobalKeyMonitor.h"
#include "platform/linux/LiveHotKeyRegistrar.h"
#include "platform/linux/LiveKeySender.h"
#include "platform/linux/LiveKeyboardLayouts.h"
#include "platform/linux/LivePasteboard.h"
#include "platform/linux/LiveScreens.h"
#include "platform/linux/LiveTextRecognition.h"
#include "platform/linux/LiveWindowPresenter.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedApplicationDirectory.h"
#include "suggestions/SuggestionStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <X11/keysym.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace gloamer;

namespace {

QElapsedTimer clock_;

double nowMs()
{
    return double(clock_.nsecsElapsed()) / 1e6;
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    const double deadline = nowMs() + timeoutMs;
    while (!done()) {
        if (nowMs() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // The program's own event loop deletes what `deleteLater` handed it (finished and cancelled
        // timers among them); processEvents outside a running loop never does, which would count
        // those objects as the island's growth.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Times the threads of this process were woken (voluntary context switches), summed over all of them.
long long wakeUps()
{
    long long total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(24).trimmed().toLongLong();
    }
    return total;
}

// Wake-ups over `ms` of a real event loop, as the program rests (no busy spinning of the bench's own).
long long wakeUpsResting(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    const long long before = wakeUps();
    loop.exec();
    return wakeUps() - before;
}

void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

// Stamps the end of every paint of one window's widgets: the paint runs inside the filter.
class PaintClock : public QObject {
public:
    std::function<QWidget*()> window;
    // Only paints that show what the step caused count.
    std::function<bool()> shows;
    double lastPaintEnd = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        QWidget* target = window ? window() : nullptr;
        if (!target || static_cast<QWidget*>(watched)->window() != target)
            return false;
        const bool counts = !shows || shows();
        watched->event(event);
        if (counts)
            lastPaintEnd = nowMs();
        return true;
    }
};

void report(const char* name, const std::vector<double>& ms)
{
    if (ms.empty()) {
        std::printf("%-44s no samples\n", name);
        return;
    }
    std::printf("%-44s median %7.2f ms  p95 %7.2f ms  max %7.2f ms  (n=%zu)\n", name, bench::percentile(ms, 0.5),
        bench::percentile(ms, 0.95), *std::max_element(ms.begin(), ms.end()), ms.size());
}

// Forwards to the live scheduler and stamps the end of every wait as long as the focus debounce: the
// moment the focus handler starts.
class StampingScheduler final : public Scheduler {
public:
    explicit StampingScheduler(Scheduler& inner) : m_inner(inner) { }

    double lastDebounceEnd = -1;

    using Scheduler::repeatEvery;
    using Scheduler::runAfter;
    ScheduledTask runAfter(Duration delay, Action action) override
    {
        if (delay != FocusedFieldSource::debounceInterval)
            return m_inner.runAfter(delay, std::move(action));
        return m_inner.runAfter(delay, [this, action = std::move(action)] {
            lastDebounceEnd = nowMs();
            action();
        });
    }
    ScheduledTask repeatEvery(Duration interval, Action action) override
    {
        return m_inner.repeatEvery(interval, std::move(action));
    }
    void post(QObject* context, Action action) override { m_inner.post(context, std::move(action)); }
    QDateTime now() const override { return m_inner.now(); }
    Duration uptime() const override { return m_inner.uptime(); }

private:
    Scheduler& m_inner;
};

struct Form {
    QProcess process;
    QStringList lines;
    bool start(const QString& program, const QStringList& arguments)
    {
        process.start(program, arguments);
        return process.waitForStarted(5000) && waitLine(QStringLiteral("ready"), 15000);
    }
    void stop()
    {
        process.kill();
        process.waitForFinished(2000);
        lines.clear();
    }
    void read()
    {
        while (process.canReadLine())
            lines << QString::fromUtf8(process.readLine()).trimmed();
    }
    bool waitLine(const QString& line, int timeoutMs)
    {
        return spinUntil(
            [&] {
                read();
                return lines.contains(line);
            },
            timeoutMs);
    }
};

// The whole program in this process over the live platform.
struct Program {
    QTemporaryDir dir;
    NotificationCenter notifications;
    InMemoryDefaultsDomain defaults;
    SimulatedApplicationDirectory applications;
    AppIconProvider appIcons{&applications, false};
    FontLibrary fonts{
        [] { return AppFont::registerFonts(AppFont::fontDirectory(AppFont::installedRoots()), DebugLog::shared()); }};
    LiveScheduler liveScheduler;
    StampingScheduler scheduler{liveScheduler};
    LiveScreens screens;
    LiveWindowPresenter windows{screens};
    LiveHotKeyRegistrar hotKeys;
    LiveFrontmostApplication frontmost{scheduler};
    LivePasteboard pasteboard;
    LiveKeySender keys;
    LiveAccessibilityTrust trust;
    LiveTextRecognition textRecognition;
    LiveKeyboardLayouts keyboardLayouts;
    LiveAnnouncer announcer;
    LiveAccessibility accessibility;
    LiveGlobalKeyMonitor keyMonitor;
    LiveClipboardReader clipboardReader;
    std::unique_ptr<AppDelegate> delegate;
    ClipboardModule* module = nullptr;
    PaintClock island;
    PaintClock preview;

    bool launch()
    {
        delegate = std::make_unique<AppDelegate>(AppEnvironment{
            .dataDirectory = dir.path(),
            .testRun = false,
            .platform =
                Platform{
                    .scheduler = scheduler,
                    .notifications = notifications,
                    .defaults = defaults,
                    .hotKeys = hotKeys,
                    .windows = windows,
                    .applications = &applications,
                    .screens = &screens,
                    .frontmost = &frontmost,
                    .pasteboard = &pasteboard,
                    .keys = &keys,
                    .textRecognition = &textRecognition,
                    .accessibilityTrust = &trust,
                    .keyboardLayouts = &keyboardLayouts,
                    .announcer = &announcer,
                    .accessibility = &accessibility,
                    .keyMonitor = &keyMonitor,
                    .clipboardReader = &clipboardReader,
                },
            .appIcons = appIcons,
            .fonts = fonts,
            .isAppInstalled = [](const QString&) { return true; },
            // Bug reports and their screenshots stay inside the run's own folder.
            .desktopDirectory = dir.path(),
            .temporaryDirectory = dir.path(),
            .historyPreload = nullptr,
        });
        delegate->launch();
        module = delegate->clipboardModule();
        island.window = [this]() -> QWidget* { return module->island() ? module->island()->panel() : nullptr; };
        preview.window = [this]() -> QWidget* { return module->fillAll() ? module->fillAll()->panel() : nullptr; };
        qApp->installEventFilter(&island);
        qApp->installEventFilter(&preview);
        if (!spinUntil([&] { return trust.isTrusted(); }, 5000) || !module->fields()) {
            std::fprintf(stderr, "no accessibility bus\n");
            return false;
        }
        return true;
    }

    QString label()
    {
        const auto field = module->fields()->currentField();
        return field ? field->context.fieldLabel.value_or(QString()) : QString();
    }
    bool waitForLabel(const QString& wanted)
    {
        return spinUntil([&] { return label() == wanted; }, 10000);
    }

    void send(std::uint32_t keysym, ChordModifiers modifiers = {}) { keys.send(SyntheticChord{keysym, modifiers}); }

    // Runs `act` and answers the time to the end of the last paint of `clock`'s window that `shows`
    // accepts; -1 when none came in time.
    double timedPaint(PaintClock& clock, const std::function<void()>& act, int timeoutMs, std::function<bool()> shows)
    {
        clock.shows = std::move(shows);
        clock.lastPaintEnd = -1;
        const double start = nowMs();
        act();
        if (!spinUntil([&] { return clock.lastPaintEnd >= start; }, timeoutMs))
            return -1;
        return clock.lastPaintEnd - start;
    }

    // Three values for a field, with distinct counts: "Value <v> of <index>".
    void seed(const FieldContext& context, int index)
    {
        for (int v = 0; v < 3; ++v)
            for (int use = 0; use < 3 - v; ++use)
                delegate->suggestionStore().record(
                    context, QStringLiteral("Value %1 of %2").arg(v).arg(index), LearnSource::Explicit);
    }
};

struct FocusFigures {
    double firstShow = -1;
    double firstShowFromHandler = -1;
    std::vector<double> toIsland;
    std::vector<double> fromHandler;
};

// Tab and Shift+Tab between the first two fields, both with values; the first round is the first
// showing.
FocusFigures focusRounds(Program& program, int rounds)
{
    FocusFigures figures;
    for (int i = 0; i < rounds; ++i) {
        // Tab goes to the second field, Shift+Tab back to the first.
        const QString first = QStringLiteral("Value 0 of %1").arg(i % 2 ? 0 : 1);
        program.scheduler.lastDebounceEnd = -1;
        const double start = nowMs();
        const double ms = program.timedPaint(
            program.island, [&] { program.send(XK_Tab, i % 2 ? ChordModifier::Shift : ChordModifier::None); }, 2000,
            [&] {
                return program.module->island()->isVisible()
                    && program.module->island()->fullCandidates().value(0) == first;
            });
        const double handler = program.scheduler.lastDebounceEnd;
        const double fromHandler = ms >= 0 && handler >= start ? start + ms - handler : -1;
        if (i == 0) {
            figures.firstShow = ms;
            figures.firstShowFromHandler = fromHandler;
        } else if (ms >= 0) {
            figures.toIsland.push_back(ms);
            if (fromHandler >= 0)
                figures.fromHandler.push_back(fromHandler);
        }
        spinFor(250); // the island settles open
    }
    return figures;
}

// The rows every form gets: focus, arrows, typing, the magic chord, the Fill All preview and its keys.
// `firstField` is the name the form prints for its first field; `fillAll` also fills on Return.
void formRows(Program& program, Form& form, const char* title, const QString& firstField, bool fill)
{
    ClipboardModule& module = *program.module;
    std::printf("-- %s\n", title);
    const FocusFigures focus = focusRounds(program, 21);
    std::printf("first show in this run (focus / handler to painted island): %.1f / %.1f ms\n", focus.firstShow,
        focus.firstShowFromHandler);
    report("focus to island painted", focus.toIsland);
    report("focus handler to island painted", focus.fromHandler);

    // Raw Right and Left to the repaint, in the empty first field with three values.
    program.send(XK_Tab, ChordModifier::Shift);
    spinFor(600);
    std::vector<double> arrow;
    for (int i = 0; i < 30; ++i) {
        const int index = i % 2 ? 0 : 1;
        const double ms = program.timedPaint(
            program.island, [&] { program.send(i % 2 ? XK_Left : XK_Right); }, 1000,
            [&] { return module.island()->state().index() == index; });
        if (ms >= 0)
            arrow.push_back(ms);
        spinFor(40);
    }
    report("raw Right/Left to island repaint", arrow);

    // A typed letter to the narrowed island, less the typing filter's settle; BackSpace brings the arrows
    // back for the next round.
    std::vector<double> narrowing;
    for (int i = 0; i < 10; ++i) {
        const double ms = program.timedPaint(
            program.island, [&] { program.send(XK_V, ChordModifier::Shift); }, 2000,
            [&] { return module.island()->state().typed() == QStringLiteral("V"); });
        if (ms >= 0)
            narrowing.push_back(ms - double(NotchTypingFilter::settleDelay.count()));
        program.send(XK_BackSpace);
        spinUntil([&] { return module.island()->state().arrowsLive(); }, 2000);
        spinFor(100);
    }
    report("typed narrowing after the settle", narrowing);

    // The magic-paste chord to the island's value in the field, then the field emptied again.
    std::vector<double> chordToValue;
    for (int i = 0; i < 10; ++i) {
        program.send(XK_Tab);
        spinFor(300);
        program.send(XK_Tab, ChordModifier::Shift);
        spinFor(600);
        form.lines.clear();
        const double start = nowMs();
        program.send(XK_v, ChordModifier::Super | ChordModifier::Shift);
        if (form.waitLine(QStringLiteral("field:%1=Value 0 of 0").arg(firstField), 3000))
            chordToValue.push_back(nowMs() - start);
        program.send(XK_a, ChordModifier::Control);
        program.send(XK_BackSpace);
        spinFor(200);
    }
    report("magic chord to value in field", chordToValue);

    // The Fill All chord to the preview, its keys, and Return to the fields filled.
    const FieldEnumeration fields = module.fields()->enumerateFrontmostFields();
    std::vector<double> chordToPreview, previewKeys, filled;
    for (int i = 0; i < 6; ++i) {
        for (const EnumeratedField& field : fields.fields)
            module.fields()->setTextContents(field.node, QString());
        spinFor(200);
        const double ms = program.timedPaint(
            program.preview, [&] { program.send(XK_d, ChordModifier::Super | ChordModifier::Shift); }, 4000,
            [&] { return module.fillAll()->state().phase == FillAllPhase::preview; });
        if (ms < 0)
            continue;
        chordToPreview.push_back(ms);
        spinFor(150);
        // Down and Up between the first selected row and the next (the one before it at the end).
        const FillAllModel& model = module.fillAll()->state().model;
        const int first = model.selection;
        const bool down = first + 1 < int(model.rows.size());
        if (i == 0) {
            const auto usable = std::count_if(
                model.rows.begin(), model.rows.end(), [](const FillAllRow& row) { return row.hasUsableCandidate(); });
            std::printf("preview: %zu rows, %td with a value\n", model.rows.size(), usable);
        }
        for (int k = 0; k < 6; ++k) {
            const bool away = k % 2 == 0;
            const int selection = away ? (down ? first + 1 : first - 1) : first;
            const double keyMs = program.timedPaint(
                program.preview, [&] { program.send(away == down ? XK_Down : XK_Up); }, 1000,
                [&] { return module.fillAll()->state().model.selection == selection; });
            if (keyMs >= 0)
                previewKeys.push_back(keyMs);
        }
        if (!fill) {
            program.send(XK_Escape);
            spinUntil([&] { return !module.fillAll()->isShown(); }, 3000);
            spinFor(200);
            continue;
        }
        const double start = nowMs();
        program.send(XK_Return);
        if (spinUntil([&] { return module.fillAll()->state().phase == FillAllPhase::result; }, 8000))
            filled.push_back(nowMs() - start);
        spinUntil([&] { return !module.fillAll()->isShown(); }, 3000);
        spinFor(200);
    }
    report("Fill All chord to preview painted", chordToPreview);
    report("preview Down/Up to repaint", previewKeys);
    if (fill)
        report("Return to ten fields filled", filled);
}

// One fresh launch: the first showing of the island after it, from focus and from the handler.
int firstShowOnly(const QString& client)
{
    Form form;
    if (!form.start(client, {QStringLiteral("form"), QStringLiteral("5")}))
        return 2;
    Program program;
    if (!program.launch() || !program.waitForLabel(QStringLiteral("First name:")))
        return 2;
    const FieldEnumeration fields = program.module->fields()->enumerateFrontmostFields();
    for (std::size_t i = 0; i < 2 && i < fields.fields.size(); ++i)
        if (fields.fields[i].context)
            program.seed(*fields.fields[i].context, int(i));
    spinFor(300);
    const FocusFigures focus = focusRounds(program, 1);
    std::printf("first-show %.2f %.2f\n", focus.firstShow, focus.firstShowFromHandler);
    form.stop();
    return 0;
}

// Five fresh launches of this program, each timing its first showing.
void launches(const QString& client)
{
    std::vector<double> fromFocus, fromHandler;
    for (int i = 0; i < 5; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-show"), client});
        if (!child.waitForFinished(60000))
            child.kill();
        const QStringList words = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u' ');
        if (words.size() == 3 && words[0] == QStringLiteral("first-show")) {
            fromFocus.push_back(words[1].toDouble());
            fromHandler.push_back(words[2].toDouble());
        }
    }
    report("first show after launch, from focus", fromFocus);
    report("first show after launch, from handler", fromHandler);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    clock_.start();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "needs an X display (QT_QPA_PLATFORM=xcb)\n");
        return 2;
    }
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == QStringLiteral("--first-show"))
        return firstShowOnly(arguments[2]);
    const QString client = argc > 1
        ? QString::fromLocal8Bit(argv[1])
        : QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/capture_test_client");

    // Before this process follows focus itself.
    std::printf("-- five launches (Qt form)\n");
    launches(client);

    Form form;
    if (!form.start(client, {QStringLiteral("form"), QStringLiteral("5")})) {
        std::fprintf(stderr, "the form client did not start: %s\n", qPrintable(client));
        return 2;
    }
    Program program;
    if (!program.launch())
        return 2;
    ClipboardModule& module = *program.module;
    if (!program.waitForLabel(QStringLiteral("First name:"))) {
        std::fprintf(stderr, "the form's first field was never read\n");
        return 2;
    }
    const double idlePss = bench::treePssMb(getpid());

    // Three values for each of the ten fields, with distinct counts.
    const FieldEnumeration fields = module.fields()->enumerateFrontmostFields();
    for (std::size_t i = 0; i < fields.fields.size(); ++i)
        if (fields.fields[i].context)
            program.seed(*fields.fields[i].context, int(i));
    std::printf("form fields: %zu\n", fields.fields.size());
    formRows(program, form, "Qt form", QStringLiteral("first"), true);

    // The island for the form's field beside the preview.
    program.send(XK_d, ChordModifier::Super | ChordModifier::Shift);
    spinUntil([&] { return module.fillAll()->isShown(); }, 4000);
    module.island()->show({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("sig"), true, {});
    spinFor(600);
    const double bothShownPss = bench::treePssMb(getpid());
    module.island()->hide();
    program.send(XK_Escape);
    spinUntil([&] { return !module.fillAll()->isShown(); }, 3000);
    form.stop();

    // The GTK 3 form: its first two fields read as focus finds them (the window walk may name them
    // otherwise, so they are seeded both ways).
    Form gtk;
    if (gtk.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(GLOAMER_SOURCE_DIR "/tests/integration/clients/gtk_form.py"), QStringLiteral("3")})
        && program.waitForLabel(QStringLiteral("First name:"))) {
        const auto first = module.fields()->currentField();
        program.send(XK_Tab);
        const bool second = program.waitForLabel(QStringLiteral("Email:"));
        const auto email = module.fields()->currentField();
        program.send(XK_Tab, ChordModifier::Shift);
        if (first && second && email) {
            program.seed(first->context, 0);
            program.seed(email->context, 1);
            const FieldEnumeration gtkFields = module.fields()->enumerateFrontmostFields();
            for (std::size_t i = 0; i < 2 && i < gtkFields.fields.size(); ++i)
                if (gtkFields.fields[i].context
                    && gtkFields.fields[i].context->signature() != first->context.signature()
                    && gtkFields.fields[i].context->signature() != email->context.signature())
                    program.seed(*gtkFields.fields[i].context, int(i));
            spinFor(600);
            formRows(program, gtk, "GTK 3 form", QStringLiteral("first"), false);
        } else {
            std::printf("-- GTK 3 form: its fields were not read\n");
        }
    } else {
        std::printf("-- GTK 3 form did not start (needs Debian's python3 with GTK 3)\n");
    }
    gtk.stop();

    // 1,000 show/hide cycles of the island, after a warm-up of 100 that fills the caches a showing uses.
    const auto cycles = [&](int count) {
        for (int i = 0; i < count; ++i) {
            module.island()->show({QStringLiteral("Value %1").arg(i % 2), QStringLiteral("b")},
                QStringLiteral("sig %1").arg(i % 2), true, {});
            spinFor(1);
            module.island()->hide();
            spinFor(1);
        }
    };
    // A resting island: shown and settled, it should wake the program no more than nothing shown does.
    spinFor(800);
    const long long hiddenWakeUps = wakeUpsResting(3000);
    module.island()->show({QStringLiteral("Value 0"), QStringLiteral("b")}, QStringLiteral("sig 0"), true, {});
    spinFor(800);
    const long long shownWakeUps = wakeUpsResting(3000);
    module.island()->hide();
    std::printf("wake-ups over 3 s at rest: %lld nothing shown, %lld island shown\n", hiddenWakeUps, shownWakeUps);
    cycles(100);
    spinFor(800);
    const double beforeCycles = bench::treePssMb(getpid());
    cycles(1000);
    spinFor(800);
    const double afterCycles = bench::treePssMb(getpid());
    std::printf("PSS idle %.1f MB, island and preview shown %.1f MB (+%.1f), 1000 island cycles %+.1f MB\n", idlePss,
        bothShownPss, bothShownPss - idlePss, afterCycles - beforeCycles);
    return 0;
}
