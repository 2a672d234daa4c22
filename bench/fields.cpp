// Field reading on a real X display and accessibility bus, against the Qt form of the capture test
// client (5 fields, or 30 for the enumeration), the GTK 3 form of the integration tests (run by Debian's
// python3; 3 readable fields, or 30 for the enumeration) and, where firefox-esr and chromium are
// installed, Firefox ESR and Chromium showing the forms of tests/fixtures/forms (10 fields, or 30 for
// the enumeration; Chromium is asked for its page's tree by the read that waits for the form):
//   Tab -> context:   from a synthetic Tab to the new field's context, through the 0.15 s debounce
//   currentField:     one read of the focused field
//   enumerate 30:     every field of a 30-field form, and the longest the main thread went without
//                     serving its event loop during each listing (`stall_*`: the walk hands it back
//                     between stretches and while it waits on an answer, as in the program),
//                     following focus as the program does and not
//   fill 10:          ten fields filled (2.0 s of it is the filler's own waits), the first (cold)
//                     run beside ten warm ones, with each driver call's blocking time a run, how
//                     late the waits ran and the focus and value reads a run (10 and 20 when no
//                     field needed another look)
//   resting CPU:      process CPU a minute with focus listeners on and nothing happening
//   PSS:              proportional set size after 100 enumerations, beside the idle figure
//   launch cost:      building the field source and the first event-loop turn, with and without it
// Run under Xvfb with the session's accessibility on (scripts/lib/session.sh). Timings are counters
// in milliseconds: medians and 95th percentiles of the warm runs, and the first (cold) one beside them.
#include "fields/ChromiumAccessibility.h"
#include "fields/FocusedFieldSource.h"
#include "fields/FormFiller.h"
#include "capture/ClipboardMonitor.h"
#include "capture/Paster.h"
#include "platform/LiveScheduler.h"
#include "platform/linux/LiveAccessibility.h"
#include "platform/linux/LiveAccessibilityTrust.h"
#include "platform/linux/LiveFrontmostApplication.h"
#include "platform/linux/LiveKeySender.h"
#include "platform/linux/LiveClipboardReader.h"
#include "platform/linux/LivePasteboard.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/StoreWriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <utility>

using namespace gloamer;

namespace {

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double pssMb()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Runs the event loop until `finish()`, or the time-out; measured waits end on the event itself, so
// no poll's period adds to a figure.
class EventWait {
public:
    EventWait() { QObject::connect(&m_timer, &QTimer::timeout, &m_loop, &QEventLoop::quit); }
    bool wait(int timeoutMs)
    {
        if (!m_done) {
            m_timer.setSingleShot(true);
            m_timer.start(timeoutMs);
            m_loop.exec();
            m_timer.stop();
        }
        return std::exchange(m_done, false);
    }
    void finish()
    {
        m_done = true;
        m_loop.quit();
    }

private:
    QEventLoop m_loop;
    QTimer m_timer;
    bool m_done = false;
};

// For the set-up only (a program starting, a form showing): looks again every 20 ms from the event loop.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    EventWait wait;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            wait.finish();
    });
    check.start(20);
    return wait.wait(timeoutMs) || done();
}

// Whether a process still runs on the browser profile at `path`: Chromium's helpers outlive its
// browser process by a moment, writing into the profile as they go.
bool profileInUse(const QString& path)
{
    const QByteArray option = "--user-data-dir=" + path.toUtf8();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        QFile commandLine(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (isPid && commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(option))
            return true;
    }
    return false;
}

enum class Target { Qt, Gtk3, Firefox, Chromium };

// The program under test and the form application it reads: the capture test client's Qt form, or
// a browser on a fresh profile showing a form of tests/fixtures/forms served on this machine.
struct World {
    LiveScheduler scheduler;
    LiveAccessibilityTrust trust;
    LiveFrontmostApplication frontmost{scheduler};
    LiveAccessibility accessibility;
    ChromiumAccessibility chromium{accessibility};
    FocusedFieldSource source{accessibility, frontmost, trust, chromium, scheduler};
    LiveKeySender keys;
    World() { source.setYield(&FocusedFieldSource::serveEventLoop); }
    QProcess client;
    QProcess server;
    QTemporaryDir profile;

    bool waitForTrust()
    {
        QElapsedTimer waited;
        waited.start();
        while (!trust.isTrusted() && waited.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return trust.isTrusted();
    }

    // `extraFields` beside the Qt form's five; the browsers' forms: 10 fields, or 30 with extraFields >= 25.
    bool start(Target target, int extraFields)
    {
        if (!waitForTrust())
            return false;
        if (target == Target::Firefox || target == Target::Chromium)
            return startBrowser(target == Target::Firefox ? QStringLiteral("firefox") : QStringLiteral("chromium"),
                extraFields >= 25 ? QStringLiteral("long.html") : QStringLiteral("form.html"));
        if (target == Target::Gtk3) {
            // Three of its five entries are readable (a password and a search box are refused).
            client.setProgram(QStringLiteral("/usr/bin/python3"));
            client.setArguments({QStringLiteral(GLOAMER_SOURCE_DIR "/tests/integration/clients/gtk_form.py"),
                QStringLiteral("3"), QString::number(extraFields >= 25 ? 27 : extraFields)});
            client.start();
            if (!client.waitForStarted(5000))
                return false;
            return waitFor([&] { return client.readAll().contains("ready"); }, 15000)
                && waitFor([&] { return source.currentField().has_value(); }, 10000);
        }
        client.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/capture_test_client"));
        client.setArguments({QStringLiteral("form"), QString::number(extraFields)});
        client.start();
        if (!client.waitForStarted(5000))
            return false;
        return waitFor([&] { return client.readAll().contains("ready"); }, 10000)
            && waitFor([&] { return source.currentField().has_value(); }, 10000);
    }

    // `browser`: the name of its starting script in tests/fixtures/forms and of its window class.
    bool startBrowser(const QString& browser, const QString& page)
    {
        const QString forms = QStringLiteral(GLOAMER_SOURCE_DIR "/tests/fixtures/forms/");
        server.start(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                       : QStringLiteral("python3"),
            {forms + QStringLiteral("serve.py")});
        QByteArray said;
        if (!waitFor(
                [&] {
                    said += server.readAll();
                    return said.contains('\n');
                },
                10000))
            return false;
        const QByteArray port = said.mid(5, said.indexOf('\n') - 5);
        client.setProgram(forms + browser + QStringLiteral(".sh"));
        client.setArguments(
            {profile.path(), QStringLiteral("http://localhost:%1/%2").arg(QString::fromLatin1(port), page)});
        client.start();
        if (!client.waitForStarted(5000)
            || !waitFor(
                [&] {
                    said += server.readAll();
                    return said.contains("page:ready");
                },
                120000))
            return false;
        // No window manager hands out the keyboard: give it to the browser's window.
        QProcess search;
        search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--class", browser});
        search.waitForFinished(5000);
        const QString window = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n').value(0).trimmed();
        if (window.isEmpty())
            return false;
        QProcess::execute(QStringLiteral("xdotool"), {"windowfocus", window});
        return waitFor([&] { return source.currentField().has_value(); }, 60000);
    }

    ~World()
    {
        // Asked to quit, Chromium takes its helper processes with it; the profile goes once they are gone.
        client.terminate();
        if (!client.waitForFinished(5000))
            client.kill();
        client.waitForFinished(2000);
        waitFor([&] { return !profileInUse(profile.path()); }, 10000);
        server.kill();
        server.waitForFinished(2000);
    }
};

// The first measurement meets an application that has never been asked (its accessible objects,
// editors and caches are built on first use): reported as `first_ms` beside the warm figures, not
// among them.
void reportWarmAndCold(benchmark::State& state, const std::vector<double>& times)
{
    if (times.empty())
        return;
    state.counters["first_ms"] = times.front();
    const std::vector<double> warm = times.size() > 1 ? std::vector<double>(times.begin() + 1, times.end()) : times;
    state.counters["median_ms"] = percentile(warm, 0.5);
    state.counters["p95_ms"] = percentile(warm, 0.95);
}

void BM_TabToContext(benchmark::State& state, Target target)
{
    World world;
    if (!world.start(target, 0))
        return state.SkipWithError("the form never showed on the accessibility bus");
    world.source.startFollowing();
    EventWait reported;
    QObject::connect(&world.source, &FocusedFieldSource::focusChanged, [&] { reported.finish(); });
    std::vector<double> times;
    bool forward = true;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        world.keys.send(SyntheticChord{XK_Tab, forward ? ChordModifiers() : ChordModifiers(ChordModifier::Shift)});
        forward = !forward;
        reported.wait(3000);
        const auto field = world.source.currentField();
        benchmark::DoNotOptimize(field);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    reportWarmAndCold(state, times);
}
BENCHMARK_CAPTURE(BM_TabToContext, qt, Target::Qt)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TabToContext, gtk3, Target::Gtk3)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TabToContext, firefox, Target::Firefox)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TabToContext, chromium, Target::Chromium)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

// As in the program while it is active: focus events name the focused element, one heard after a Tab.
bool followAfterATab(World& world)
{
    world.source.startFollowing();
    EventWait reported;
    QObject::connect(&world.source, &FocusedFieldSource::focusChanged, [&] { reported.finish(); });
    world.keys.send(SyntheticChord{XK_Tab, {}});
    return reported.wait(5000);
}

// `following`: as in the program while it is active, focus events name the focused element (one Tab
// first); otherwise it is looked for in the window at every read.
void BM_CurrentField(benchmark::State& state, Target target, bool following)
{
    World world;
    if (!world.start(target, 0))
        return state.SkipWithError("the form never showed on the accessibility bus");
    if (following && !followAfterATab(world))
        return state.SkipWithError("no focus report after Tab");
    std::vector<double> times;
    for (auto _ : state) {
        // A turn of the event loop between reads, as between any two reads of the program.
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        const auto field = world.source.currentField();
        benchmark::DoNotOptimize(field);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    reportWarmAndCold(state, times);
}
BENCHMARK_CAPTURE(BM_CurrentField, qt_following, Target::Qt, true)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CurrentField, qt, Target::Qt, false)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CurrentField, gtk3_following, Target::Gtk3, true)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CurrentField, firefox_following, Target::Firefox, true)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CurrentField, firefox, Target::Firefox, false)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CurrentField, chromium_following, Target::Chromium, true)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CurrentField, chromium, Target::Chromium, false)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// `following` as for the reads above. Fill All runs only while the program follows focus; without it
// a browser's listing first asks the window for its focused element (for the page's host), one call
// the browser answers by searching its whole page.
void BM_Enumerate30Fields(benchmark::State& state, Target target, bool following)
{
    World world;
    if (!world.start(target, 25))
        return state.SkipWithError("the form never showed on the accessibility bus");
    if (following && !followAfterATab(world))
        return state.SkipWithError("no focus report after Tab");
    const double pssIdle = pssMb();
    std::vector<double> times;
    std::vector<double> stalls;
    size_t fields = 0;
    // A timer due every millisecond stands for the work waiting on the main thread (the island's
    // animation, a paste's clipboard request): the longest gap between its turns, or between the
    // listing's start or end and the nearest turn, is the longest stall.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QElapsedTimer clock;
    double lastTurn = 0;
    double longest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        longest = std::max(longest, now - lastTurn);
        lastTurn = now;
    });
    for (auto _ : state) {
        QCoreApplication::processEvents();
        tick.start();
        clock.start();
        lastTurn = 0;
        longest = 0;
        fields = world.source.enumerateFrontmostFields().fields.size();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        tick.stop();
        stalls.push_back(std::max(longest, ms - lastTurn));
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["fields"] = double(fields);
    reportWarmAndCold(state, times);
    if (!stalls.empty()) {
        state.counters["stall_first_ms"] = stalls.front();
        const std::vector<double> warm
            = stalls.size() > 1 ? std::vector<double>(stalls.begin() + 1, stalls.end()) : stalls;
        state.counters["stall_median_ms"] = percentile(warm, 0.5);
        state.counters["stall_max_ms"] = *std::max_element(warm.begin(), warm.end());
    }
    state.counters["pss_idle_mb"] = pssIdle;
    state.counters["pss_after_mb"] = pssMb();
}
BENCHMARK_CAPTURE(BM_Enumerate30Fields, qt_following, Target::Qt, true)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Enumerate30Fields, qt, Target::Qt, false)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Enumerate30Fields, gtk3_following, Target::Gtk3, true)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Enumerate30Fields, gtk3, Target::Gtk3, false)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Enumerate30Fields, firefox_following, Target::Firefox, true)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Enumerate30Fields, firefox, Target::Firefox, false)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Enumerate30Fields, chromium_following, Target::Chromium, true)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Enumerate30Fields, chromium, Target::Chromium, false)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

// Where a fill's time goes beyond its own waits: each driver operation's blocking time, and how
// late each wait's callback ran, summed over all runs.
class DriverClock {
public:
    FormFiller::Driver wrap(FormFiller::Driver driver)
    {
        driver.focus = timed("focus", std::move(driver.focus));
        driver.isFocused = timed("isFocused", std::move(driver.isFocused));
        driver.setText = timed("setText", std::move(driver.setText));
        driver.stage = timed("stage", std::move(driver.stage));
        driver.selectAll = timed("selectAll", std::move(driver.selectAll));
        driver.paste = timed("paste", std::move(driver.paste));
        driver.readValue = timed("readValue", std::move(driver.readValue));
        driver.targetIsFrontmost = timed("frontmost", std::move(driver.targetIsFrontmost));
        driver.onProgress = timed("onProgress", std::move(driver.onProgress));
        driver.armSuppression = timed("armSuppression", std::move(driver.armSuppression));
        driver.wait = [this, wait = std::move(driver.wait)](std::chrono::milliseconds delay, Scheduler::Action action) {
            auto issued = std::make_shared<QElapsedTimer>();
            issued->start();
            return wait(delay, [this, delay, issued, action = std::move(action)] {
                m_totals["waitLate"] += double(issued->nsecsElapsed()) / 1e6 - double(delay.count());
                m_totals["waited"] += double(delay.count());
                action();
            });
        };
        return driver;
    }
    void report(benchmark::State& state, int runs) const
    {
        for (const auto& [name, ms] : m_totals)
            state.counters[name + "_ms"] = runs ? ms / runs : 0;
        // Beyond one focus check and two reads a row: the fields that needed another look.
        for (const char* name : {"isFocused", "readValue"})
            if (const auto calls = m_calls.find(name); calls != m_calls.end() && runs)
                state.counters[std::string(name) + "_calls"] = double(calls->second) / runs;
    }

private:
    template <typename Result, typename... Args>
    std::function<Result(Args...)> timed(const std::string& name, std::function<Result(Args...)> call)
    {
        return [this, name, call = std::move(call)](Args... args) -> Result {
            QElapsedTimer clock;
            clock.start();
            ++m_calls[name];
            struct Add {
                double& total;
                QElapsedTimer& clock;
                ~Add() { total += double(clock.nsecsElapsed()) / 1e6; }
            } add{m_totals[name], clock};
            return call(std::forward<Args>(args)...);
        };
    }
    std::map<std::string, double> m_totals;
    std::map<std::string, int> m_calls;
};

void BM_Fill10Fields(benchmark::State& state, Target target)
{
    World world;
    if (!world.start(target, target == Target::Gtk3 ? 7 : 5))
        return state.SkipWithError("the form never showed on the accessibility bus");
    QTemporaryDir scratch;
    LivePasteboard pasteboard;
    LiveClipboardReader reader;
    ClipImageStore images(scratch.filePath(QStringLiteral("images")));
    StoreWriter writer;
    ClipStore store(scratch.filePath(QStringLiteral("history.json")), world.scheduler, images, writer);
    ClipboardMonitor monitor(store, pasteboard, reader, world.frontmost, world.scheduler);
    Paster paster(monitor, world.keys, world.trust, world.frontmost, world.scheduler);
    FormFiller filler;
    DriverClock driverClock;
    std::vector<double> times;
    int round = 0;
    for (auto _ : state) {
        const FieldEnumeration fields = world.source.enumerateFrontmostFields();
        std::vector<FillRow> rows;
        for (size_t i = 0; i < fields.fields.size() && rows.size() < 10; ++i)
            rows.push_back({fields.fields[i].node, QStringLiteral("value %1-%2").arg(round).arg(i)});
        ++round;
        const auto target = world.source.frontmost();
        if (!target || rows.size() != 10)
            return state.SkipWithError("the form's fields were not found");
        EventWait filled;
        QElapsedTimer clock;
        clock.start();
        filler.fill(rows,
            driverClock.wrap(
                FormFiller::liveDriver(world.source, *target, monitor, paster, world.keys, world.scheduler)),
            [&](const FillReport&) { filled.finish(); });
        filled.wait(20000);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    reportWarmAndCold(state, times);
    driverClock.report(state, int(times.size()));
}
BENCHMARK_CAPTURE(BM_Fill10Fields, qt, Target::Qt)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fill10Fields, gtk3, Target::Gtk3)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fill10Fields, firefox, Target::Firefox)
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fill10Fields, chromium, Target::Chromium)
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);

void BM_RestingCpuWithListeners(benchmark::State& state)
{
    World world;
    if (!world.start(Target::Qt, 0))
        return state.SkipWithError("the form never showed on the accessibility bus");
    for (auto _ : state) {
        const auto rest = [] {
            QEventLoop loop;
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
        };
        const double idleStart = cpuMs();
        rest();
        const double idle = cpuMs() - idleStart;
        world.source.startFollowing();
        const double followStart = cpuMs();
        rest();
        const double following = cpuMs() - followStart;
        world.source.stopFollowing();
        state.counters["added_cpu_ms_per_minute"] = (following - idle) * 6.0;
    }
}
BENCHMARK(BM_RestingCpuWithListeners)->Iterations(1)->Unit(benchmark::kSecond);

// What field following adds to an in-process launch: the program's own objects (scheduler, trust,
// frontmost window) exist either way; timed is building the accessibility layer, the Chromium switch
// and the field source, installing the time-out, asking to follow focus, and the first event-loop turn
// (where the bus is looked for, on a worker). Arg 0 times the same turn without them, so the two rows
// pair up; `first_ms` is the process's first launch, before any library is warm.
void BM_LaunchInProcessFieldCost(benchmark::State& state)
{
    const bool withFields = state.range(0) != 0;
    LiveScheduler scheduler;
    LiveAccessibilityTrust trust;
    LiveFrontmostApplication frontmost{scheduler};
    // The process's own start-up events are no part of either row.
    waitFor([] { return false; }, 200);
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<LiveAccessibility> accessibility;
        std::unique_ptr<ChromiumAccessibility> chromium;
        std::unique_ptr<FocusedFieldSource> source;
        if (withFields) {
            accessibility = std::make_unique<LiveAccessibility>();
            chromium = std::make_unique<ChromiumAccessibility>(*accessibility);
            source = std::make_unique<FocusedFieldSource>(*accessibility, frontmost, trust, *chromium, scheduler);
            accessibility->installProcessWideTimeout();
            source->startFollowing();
        }
        QCoreApplication::processEvents();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        state.PauseTiming();
        source.reset();
        chromium.reset();
        accessibility.reset();
        // Lets the bus look-up of this round finish before the next is timed.
        waitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 2000);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    reportWarmAndCold(state, times);
}
BENCHMARK(BM_LaunchInProcessFieldCost)
    ->ArgName("with_fields")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
