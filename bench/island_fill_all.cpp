// The island and Fill All of the whole program in process, on a real X display (QT_QPA_PLATFORM=xcb
// under Xvfb) with live accessibility, hot keys, key monitor and XTest, over the capture test client's
// ten-field Qt form. Each step is timed from the input event sent through XTest to the end of the paint
// it causes (or to the value in the form's field):
//   - focus moved by Tab to the island painted for the new field (the first showing apart);
//   - a raw Right to the island's repaint; a typed letter to the narrowed island, less the 0.3 s settle;
//   - the magic-paste chord to the island's value in the field;
//   - the Fill All chord to the preview painted; Down/Up in the preview to its repaint;
//   - Return to ten fields filled (the result shown);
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
#include <QElapsedTimer>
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
    }
    return true;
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

struct Form {
    QProcess process;
    QStringList lines;
    bool start(const QString& client)
    {
        process.start(client, {QStringLiteral("form"), QStringLiteral("5")});
        return process.waitForStarted(5000) && waitLine(QStringLiteral("ready"), 10000);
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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    clock_.start();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "needs an X display (QT_QPA_PLATFORM=xcb)\n");
        return 2;
    }
    const QString client = argc > 1
        ? QString::fromLocal8Bit(argv[1])
        : QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/capture_test_client");
    Form form;
    if (!form.start(client)) {
        std::fprintf(stderr, "the form client did not start: %s\n", qPrintable(client));
        return 2;
    }

    QTemporaryDir dir;
    NotificationCenter notifications;
    InMemoryDefaultsDomain defaults;
    SimulatedApplicationDirectory applications;
    AppIconProvider appIcons(&applications, false);
    FontLibrary fonts(
        [] { return AppFont::registerFonts(AppFont::fontDirectory(AppFont::installedRoots()), DebugLog::shared()); });
    LiveScheduler scheduler;
    LiveScreens screens;
    LiveWindowPresenter windows(screens);
    LiveHotKeyRegistrar hotKeys;
    LiveFrontmostApplication frontmost(scheduler);
    LivePasteboard pasteboard;
    LiveKeySender keys;
    LiveAccessibilityTrust trust;
    LiveTextRecognition textRecognition;
    LiveKeyboardLayouts keyboardLayouts;
    LiveAnnouncer announcer;
    LiveAccessibility accessibility;
    LiveGlobalKeyMonitor keyMonitor;
    LiveClipboardReader clipboardReader;
    const AppEnvironment environment{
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
    };
    AppDelegate delegate(environment);
    delegate.launch();
    ClipboardModule& module = *delegate.clipboardModule();
    if (!spinUntil([&] { return trust.isTrusted(); }, 5000) || !module.fields()) {
        std::fprintf(stderr, "no accessibility bus\n");
        return 2;
    }
    const auto label = [&] {
        const auto field = module.fields()->currentField();
        return field ? field->context.fieldLabel.value_or(QString()) : QString();
    };
    if (!spinUntil([&] { return label() == QStringLiteral("First name:"); }, 10000)) {
        std::fprintf(stderr, "the form's first field was never read\n");
        return 2;
    }
    const double idlePss = bench::treePssMb(getpid());

    // Three values for each of the ten fields, with distinct counts.
    const FieldEnumeration fields = module.fields()->enumerateFrontmostFields();
    for (std::size_t i = 0; i < fields.fields.size(); ++i) {
        if (!fields.fields[i].context)
            continue;
        for (int v = 0; v < 3; ++v)
            for (int use = 0; use < 3 - v; ++use)
                delegate.suggestionStore().record(
                    *fields.fields[i].context, QStringLiteral("Value %1 of %2").arg(v).arg(i), LearnSource::Explicit);
    }
    std::printf("form fields: %zu\n", fields.fields.size());

    PaintClock island;
    island.window = [&]() -> QWidget* { return module.island() ? module.island()->panel() : nullptr; };
    PaintClock preview;
    preview.window = [&]() -> QWidget* { return module.fillAll() ? module.fillAll()->panel() : nullptr; };
    app.installEventFilter(&island);
    app.installEventFilter(&preview);

    const auto send = [&](std::uint32_t keysym, ChordModifiers modifiers = {}) {
        keys.send(SyntheticChord{keysym, modifiers});
    };
    const auto timedPaint = [&](PaintClock& clock, const std::function<void()>& act, int timeoutMs,
                                std::function<bool()> shows) -> double {
        clock.shows = std::move(shows);
        clock.lastPaintEnd = -1;
        const double start = nowMs();
        act();
        if (!spinUntil([&] { return clock.lastPaintEnd >= start; }, timeoutMs))
            return -1;
        return clock.lastPaintEnd - start;
    };

    // Focus to the island: Tab and Shift+Tab between the first two fields, both with values.
    std::vector<double> focusToIsland;
    double firstShow = -1;
    for (int i = 0; i < 21; ++i) {
        // Tab goes to the second field, Shift+Tab back to the first.
        const QString first = QStringLiteral("Value 0 of %1").arg(i % 2 ? 0 : 1);
        const double ms = timedPaint(
            island, [&] { send(XK_Tab, i % 2 ? ChordModifier::Shift : ChordModifier::None); }, 2000,
            [&] { return module.island()->isVisible() && module.island()->fullCandidates().value(0) == first; });
        if (i == 0)
            firstShow = ms;
        else if (ms >= 0)
            focusToIsland.push_back(ms);
        spinFor(250); // the island settles open
    }
    std::printf("first show (focus to painted island): %.1f ms\n", firstShow);
    report("focus to island painted", focusToIsland);

    // Raw Right and Left to the repaint, in the empty first field with three values.
    send(XK_Tab, ChordModifier::Shift);
    spinFor(600);
    std::vector<double> arrow;
    for (int i = 0; i < 30; ++i) {
        const int index = i % 2 ? 0 : 1;
        const double ms = timedPaint(
            island, [&] { send(i % 2 ? XK_Left : XK_Right); }, 1000,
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
        const double ms = timedPaint(
            island, [&] { send(XK_V, ChordModifier::Shift); }, 2000,
            [&] { return module.island()->state().typed() == QStringLiteral("V"); });
        if (ms >= 0)
            narrowing.push_back(ms - double(NotchTypingFilter::settleDelay.count()));
        send(XK_BackSpace);
        spinUntil([&] { return module.island()->state().arrowsLive(); }, 2000);
        spinFor(100);
    }
    report("typed narrowing after the settle", narrowing);

    // The magic-paste chord to the island's value in the field, then the field emptied again.
    std::vector<double> chordToValue;
    for (int i = 0; i < 10; ++i) {
        send(XK_Tab);
        spinFor(300);
        send(XK_Tab, ChordModifier::Shift);
        spinFor(600);
        form.lines.clear();
        const double start = nowMs();
        send(XK_v, ChordModifier::Super | ChordModifier::Shift);
        if (form.waitLine(QStringLiteral("field:first=Value 0 of 0"), 3000))
            chordToValue.push_back(nowMs() - start);
        send(XK_a, ChordModifier::Control);
        send(XK_BackSpace);
        spinFor(200);
    }
    report("magic chord to value in field", chordToValue);

    // The Fill All chord to the preview, its keys, and Return to ten fields filled.
    std::vector<double> chordToPreview, previewKeys, filled;
    double bothShownPss = 0;
    for (int i = 0; i < 6; ++i) {
        for (const EnumeratedField& field : fields.fields)
            module.fields()->setTextContents(field.node, QString());
        spinFor(200);
        const double ms = timedPaint(
            preview, [&] { send(XK_d, ChordModifier::Super | ChordModifier::Shift); }, 4000,
            [&] { return module.fillAll()->state().phase == FillAllPhase::preview; });
        if (ms < 0)
            continue;
        chordToPreview.push_back(ms);
        spinFor(150);
        for (int k = 0; k < 6; ++k) {
            const int selection = k % 2 ? 0 : 1;
            const double keyMs = timedPaint(
                preview, [&] { send(k % 2 ? XK_Up : XK_Down); }, 1000,
                [&] { return module.fillAll()->state().model.selection == selection; });
            if (keyMs >= 0)
                previewKeys.push_back(keyMs);
        }
        if (i == 0) {
            // The island for the form's field beside the preview.
            module.island()->show({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("sig"), true, {});
            spinFor(600);
            bothShownPss = bench::treePssMb(getpid());
            module.island()->hide();
        }
        const double start = nowMs();
        send(XK_Return);
        if (spinUntil([&] { return module.fillAll()->state().phase == FillAllPhase::result; }, 8000))
            filled.push_back(nowMs() - start);
        spinUntil([&] { return !module.fillAll()->isShown(); }, 3000);
        spinFor(200);
    }
    report("Fill All chord to preview painted", chordToPreview);
    report("preview Down/Up to repaint", previewKeys);
    report("Return to ten fields filled", filled);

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
    cycles(100);
    spinFor(800);
    const double beforeCycles = bench::treePssMb(getpid());
    cycles(1000);
    spinFor(800);
    const double afterCycles = bench::treePssMb(getpid());
    std::printf("PSS idle %.1f MB, island and preview shown %.1f MB (+%.1f), 1000 island cycles %+.1f MB\n", idlePss,
        bothShownPss, bothShownPss - idlePss, afterCycles - beforeCycles);
    form.process.kill();
    form.process.waitForFinished(2000);
    return 0;
}
