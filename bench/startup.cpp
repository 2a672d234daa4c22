// Start-up and idle cost with a 10,000-clip history on disk.
//
//   BM_LaunchInProcess        the application delegate built and launched in this process (stores
//                             loaded, module activated, hot keys installed, images swept) over
//                             simulated window and key seams; no display needed.
//   BM_ProcessStartToResponsive    the real gloamer program: from exec until its panel is on screen in
//                             answer to the first Super+D the program can take (sent the moment its
//                             grab exists). Needs an X display and the program (GLOAMER_BINARY, else
//                             ../bin/gloamer beside this benchmark).
//   BM_IdleCost               the real program left alone after start-up: CPU time over a 20 s window
//                             scaled to a minute, and its proportional set size with the 10,000 clips
//                             loaded (from /proc/<pid>/smaps_rollup).
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/ClipboardModule.h"
#include "core/AppIconProvider.h"
#include "design/AppFont.h"
#include "model/ClipItem.h"
#include "model/SecretVerdict.h"
#include "stores/ClipStore.h"
#include "stores/RecordCodec.h"
#include "stores/SettingsStore.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedAccessibilityTrust.h"
#include "platform/sim/SimulatedFrontmostApplication.h"
#include "platform/sim/SimulatedHotKeyRegistrar.h"
#include "platform/sim/SimulatedKeySender.h"
#include "platform/sim/SimulatedPasteboard.h"
#include "platform/sim/SimulatedScheduler.h"
#include "platform/sim/SimulatedScreens.h"
#include "platform/sim/SimulatedTextRecognition.h"
#include "platform/sim/SimulatedWindowPresenter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <thread>
#include <unistd.h>

using namespace gloamer;

namespace {

constexpr int clipCount = 10000;

QList<ClipItem> generatedHistory()
{
    std::mt19937 rng(7);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QStringList words{"invoice", "meeting", "deploy", "kernel", "garden", "ticket", "river", "orange",
                            "window", "paste", "letter", "summary", "budget", "travel", "server", "notes"};
    QList<ClipItem> clips;
    clips.reserve(clipCount);
    for (int i = 0; i < clipCount; ++i) {
        ClipItem c;
        c.id = QUuid::createUuid();
        QStringList text;
        const int length = 3 + int(rng() % 40);
        for (int w = 0; w < length; ++w)
            text << words[int(rng() % words.size())];
        switch (i % 5) {
        case 0: c.content = "https://example.org/" + text.join('/'); c.category = ClipCategory::links; break;
        case 1: c.content = text.join(' ') + QStringLiteral("@example.org"); break;
        default: c.content = text.join(' ') + ' ' + QString::number(i); break;
        }
        c.displayValue = c.content.left(200);
        c.label = QStringLiteral("Text");
        c.sourceAppName = QStringLiteral("Terminal");
        c.sourceBundleID = QStringLiteral("org.gnome.Terminal");
        c.date = now.addSecs(-qint64(i) * 60); // a week of history, newest first
        // Scored at capture, as every clip of a real history is; nothing is left to re-score.
        SecretVerdict verdict;
        verdict.score = int(rng() % 20);
        verdict.modelVersion = SecretVerdict::kCurrentModelVersion;
        c.secret = verdict;
        clips.append(c);
    }
    return clips;
}

// A home with "<home>/data/Gloamer/history.json" holding the generated history.
struct PreparedHome {
    QTemporaryDir dir;
    PreparedHome()
    {
        const QString data = dir.path() + "/data/Gloamer";
        QDir().mkpath(data);
        QDir().mkpath(dir.path() + "/config");
        QDir().mkpath(dir.path() + "/run");
        QFile::setPermissions(dir.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile file(data + "/history.json");
        file.open(QIODevice::WriteOnly);
        file.write(*RecordCodec::encodeClips(generatedHistory()));
    }
    QString path() const { return dir.path(); }
};

PreparedHome& home()
{
    static PreparedHome prepared;
    return prepared;
}

void BM_LaunchInProcess(benchmark::State& state)
{
    AppIconProvider appIcons(nullptr, true);
    FontLibrary fonts([] { return QStringList{}; });
    for (auto _ : state) {
        SimulatedScheduler scheduler;
        NotificationCenter notifications;
        InMemoryDefaultsDomain defaults;
        SimulatedHotKeyRegistrar hotKeys;
        SimulatedScreens screens;
        SimulatedWindowPresenter windows(screens);
        SimulatedFrontmostApplication frontmost;
        SimulatedPasteboard pasteboard;
        SimulatedKeySender keys;
        SimulatedAccessibilityTrust trust;
        SimulatedTextRecognition textRecognition;
        const AppEnvironment environment{
            .dataDirectory = home().path() + "/data/Gloamer",
            .testRun = false,
            .platform =
                Platform{
                    .scheduler = scheduler,
                    .notifications = notifications,
                    .defaults = defaults,
                    .hotKeys = hotKeys,
                    .windows = windows,
                    .screens = &screens,
                    .frontmost = &frontmost,
                    .pasteboard = &pasteboard,
                    .keys = &keys,
                    .textRecognition = &textRecognition,
                    .accessibilityTrust = &trust,
                },
            .appIcons = appIcons,
            .fonts = fonts,
            .isAppInstalled = &SettingsStore::isAppInstalled,
        };

        QElapsedTimer clock;
        clock.start();
        AppDelegate delegate(environment);
        delegate.launch();
        QCoreApplication::processEvents();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (delegate.store().items().size() != clipCount || !delegate.clipboardModule()->isActive())
            state.SkipWithError("the history did not load or the module is off");
        scheduler.advance(0);
    }
}
BENCHMARK(BM_LaunchInProcess)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// --- the real program -----------------------------------------------------------------------------

QString programPath()
{
    const QString fromEnv = qEnvironmentVariable("GLOAMER_BINARY");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QCoreApplication::applicationDirPath() + "/../bin/gloamer";
}

void pressSuperD(Display* d)
{
    const KeyCode super = XKeysymToKeycode(d, XK_Super_L);
    const KeyCode key = XKeysymToKeycode(d, XK_d);
    XTestFakeKeyEvent(d, super, True, 0);
    XTestFakeKeyEvent(d, key, True, 0);
    XTestFakeKeyEvent(d, key, False, 0);
    XTestFakeKeyEvent(d, super, False, 0);
    XSync(d, False);
}

// Whether the process has a viewable window at the top level (the panel) or embedded in another
// client's window (its tray icon).
struct ProcessWindows {
    bool topLevel = false;
    Window embedded = None;
};

void scanWindows(Display* d, Window w, int depth, qint64 pid, Atom pidAtom, ProcessWindows& found)
{
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, AnyPropertyType, &type, &format, &n, &after,
                               &data) == Success && data && n == 1 && *reinterpret_cast<long*>(data) == pid) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable)
            {
                if (depth == 0)
                    found.topLevel = true;
                else
                    found.embedded = children[i];
            }
        }
        if (data)
            XFree(data);
        scanWindows(d, children[i], depth + 1, pid, pidAtom, found);
    }
    if (children)
        XFree(children);
}

ProcessWindows windowsOf(Display* d, qint64 pid)
{
    ProcessWindows found;
    scanWindows(d, DefaultRootWindow(d), 0, pid, XInternAtom(d, "_NET_WM_PID", False), found);
    return found;
}

// Whether a window shows more than one colour: the tray icon is drawn by the program's event loop on
// its first expose, so a painted icon means the loop runs and launch has completed.
bool isPainted(Display* d, Window w)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(d, w, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool varied = false;
    for (int y = 0; y < attributes.height && !varied; ++y)
        for (int x = 0; x < attributes.width && !varied; ++x)
            varied = XGetPixel(image, x, y) != first;
    XDestroyImage(image);
    return varied;
}

// Starts the program on the prepared home and answers once its panel is on screen.
struct RunningProgram {
    QProcess process;
    double startToResponsiveMs = 0;
    const char* failure = "no tray icon";
    double startToPanelMs = 0;

    bool start(Display* d)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home().path());
        env.insert("XDG_DATA_HOME", home().path() + "/data");
        env.insert("XDG_CONFIG_HOME", home().path() + "/config");
        env.insert("XDG_RUNTIME_DIR", home().path() + "/run");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        process.start(programPath(), {});
        if (!process.waitForStarted(5000))
            return false;
        // Responsive: the event loop runs, so launch is complete (stores loaded, module active,
        // chords grabbed); the drawn tray icon is the first sign of it.
        Window icon = None;
        while ((icon = windowsOf(d, process.processId()).embedded) == None) {
            if (clock.elapsed() > 10000)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        while (!isPainted(d, icon)) {
            if (clock.elapsed() > 10000) {
                failure = "the tray icon was never drawn";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        startToResponsiveMs = double(clock.nsecsElapsed()) / 1e6;
        pressSuperD(d);
        while (!windowsOf(d, process.processId()).topLevel) {
            if (clock.elapsed() > 10000) {
                failure = "no panel after Super+D";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        startToPanelMs = double(clock.nsecsElapsed()) / 1e6;
        return true;
    }
    ~RunningProgram()
    {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }
};

Display* display()
{
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

void BM_ProcessStartToResponsive(benchmark::State& state)
{
    if (!display() || !QFileInfo(programPath()).isExecutable()) {
        state.SkipWithError("needs an X display and the gloamer program");
        return;
    }
    double trayTotal = 0;
    for (auto _ : state) {
        RunningProgram program;
        if (!program.start(display())) {
            state.SkipWithError(program.failure);
            return;
        }
        state.SetIterationTime(program.startToResponsiveMs / 1000.0);
        trayTotal += program.startToPanelMs;
    }
    state.counters["start_to_panel_ms"] = trayTotal / double(state.iterations());
}
BENCHMARK(BM_ProcessStartToResponsive)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

double processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the parenthesised command name: utime is the 14th field, stime the 15th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double pssMb(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : rollup.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void BM_IdleCost(benchmark::State& state)
{
    if (!display() || !QFileInfo(programPath()).isExecutable()) {
        state.SkipWithError("needs an X display and the gloamer program");
        return;
    }
    constexpr int windowSeconds = 20;
    for (auto _ : state) {
        RunningProgram program;
        if (!program.start(display())) {
            state.SkipWithError(program.failure);
            return;
        }
        pressSuperD(display()); // the panel goes away again; the program is left idle
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const qint64 pid = program.process.processId();
        const double before = processCpuMs(pid);
        std::this_thread::sleep_for(std::chrono::seconds(windowSeconds));
        const double after = processCpuMs(pid);
        state.counters["idle_cpu_ms_per_minute"] = (after - before) * 60.0 / windowSeconds;
        state.counters["pss_mb"] = pssMb(pid);
        state.SetIterationTime(windowSeconds);
    }
}
BENCHMARK(BM_IdleCost)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QProcess trayHost;
    if (display()) {
        trayHost.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request",
                                                  "--height", "24", "--SetDockType", "false"});
        trayHost.waitForStarted(5000);
        const Atom selection = XInternAtom(display(), "_NET_SYSTEM_TRAY_S0", False);
        QElapsedTimer clock;
        clock.start();
        while (XGetSelectionOwner(display(), selection) == None && clock.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    trayHost.terminate();
    trayHost.waitForFinished(3000);
    return 0;
}
