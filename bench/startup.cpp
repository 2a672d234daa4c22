// Start-up, idle cost and memory with the corpus (10,000 realistic texts) as the history, beside CopyQ
// holding the same texts when it is installed (scripts/bench installs it). Prints the figures side by
// side with their ratio at the end.
//
//   BM_LaunchInProcess        the application delegate built and launched in this process (stores
//                             loaded, module activated, hot keys installed, images swept) over
//                             simulated window and key seams; no display needed.
//   BM_ProcessStartToResponsive    the real gloamer program: from exec until its tray icon is drawn,
//                             which its event loop does once launch is complete (history loaded, hot
//                             keys grabbed); then until its panel is on screen in answer to Super+D.
//                             Beside it the first show after launch: Super+D to the panel's first
//                             frame on screen, and exec until the program logs that its history,
//                             decoded beside the launch, is in; and from that same Super+D, pressed
//                             as launch completes and so mostly before the history is in, until the
//                             cards are drawn. Median of 10 launches. Needs an X display and the program
//                             (GLOAMER_BINARY, else ../bin/gloamer beside this benchmark).
//   BM_BusBeforeFirstTurn     the real gloamer program traced by strace: the D-Bus connections (the
//                             session bus, the accessibility bus) it opens before its event loop first
//                             turns, which its "gloamer.launch" log marks. Every D-Bus or AT-SPI call
//                             needs a connection first, so none before the mark means no call before it.
//   BM_CopyQStartToTray       the same for CopyQ: exec of its server until its tray icon is drawn.
//   BM_BareQtTrayStartToTray  the floor: a bare Qt program that only shows a tray icon, exec until
//                             the icon is drawn.
//   BM_IdleCost               each program left alone after start-up: CPU time over a 20 s window
//                             scaled to a minute, and the proportional set size of the process and
//                             its helpers with the history held.
//   BM_RescoredMemory         gloamer launched on the corpus unscored: its proportional set size once
//                             the launch re-score has written its verdicts.
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "core/AppIconProvider.h"
#include "design/AppFont.h"
#include "stores/SettingsStore.h"
#include "app/ClipboardModule.h"
#include "model/ClipItem.h"
#include "model/SecretVerdict.h"
#include "stores/ClipStore.h"
#include "stores/RecordCodec.h"

#include "Corpus.h"
#include "CopyQ.h"
#include "ProcessFigures.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedAccessibilityTrust.h"
#include "platform/sim/SimulatedFrontmostApplication.h"
#include "platform/sim/SimulatedHotKeyRegistrar.h"
#include "platform/sim/SimulatedKeySender.h"
#include "platform/sim/SimulatedClipboardReader.h"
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
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <optional>
#include <csignal>
#include <thread>
#include <unistd.h>

using namespace gloamer;

namespace {

// A home with "<home>/data/Gloamer/history.json" holding the corpus as a history, scored or not.
struct PreparedHome {
    QTemporaryDir dir;
    qsizetype clips = 0; // on disk: clips held secret are not written
    explicit PreparedHome(bool scored)
    {
        const QString data = dir.path() + "/data/Gloamer";
        QDir().mkpath(data);
        QDir().mkpath(dir.path() + "/config");
        QDir().mkpath(dir.path() + "/run");
        QFile::setPermissions(
            dir.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QList<ClipItem> history = bench::corpusHistory(scored);
        clips = std::count_if(history.cbegin(), history.cend(), &ClipStore::isWrittenToDisk);
        QFile file(data + "/history.json");
        file.open(QIODevice::WriteOnly);
        file.write(bench::encodedHistory(history));
    }
    QString path() const { return dir.path(); }
    QString dataFolder() const { return dir.path() + "/data/Gloamer"; }
};

// Every clip scored, as a history is once its launch re-score ran.
PreparedHome& home()
{
    static PreparedHome prepared(true);
    return prepared;
}

// No clip scored, as after an upgrade of the model: the launch re-scores all of them.
PreparedHome& unscoredHome()
{
    static PreparedHome prepared(false);
    return prepared;
}

// Figures of the comparison, printed side by side at the end.
struct Figure {
    double gloamer = 0;
    std::optional<double> copyq;
};
std::map<std::string, Figure>& figures()
{
    static std::map<std::string, Figure> all;
    return all;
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
        SimulatedClipboardReader clipboardReader(pasteboard);
        SimulatedKeySender keys;
        SimulatedAccessibilityTrust trust;
        SimulatedTextRecognition textRecognition;
        const AppEnvironment environment{
            .dataDirectory = home().dataFolder(),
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
                    .clipboardReader = &clipboardReader,
                },
            .appIcons = appIcons,
            .fonts = fonts,
            .isAppInstalled = &SettingsStore::isAppInstalled,
            .desktopDirectory = {},
            .temporaryDirectory = {},
        };

        QElapsedTimer clock;
        clock.start();
        AppDelegate delegate(environment);
        delegate.launch();
        QCoreApplication::processEvents();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (delegate.store().items().size() != home().clips || !delegate.clipboardModule()->isActive())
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
    Window topLevelWindow = None;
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
        if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data)
                == Success
            && data && n == 1 && *reinterpret_cast<long*>(data) == pid) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable) {
                if (depth == 0) {
                    found.topLevel = true;
                    found.topLevelWindow = children[i];
                } else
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

// The screen as it is now, to tell a newly mapped window's first frame from what lay beneath it.
struct ScreenShot {
    XImage* image = nullptr;
    explicit ScreenShot(Display* d)
    {
        XWindowAttributes root;
        XGetWindowAttributes(d, DefaultRootWindow(d), &root);
        image
            = XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(root.width), unsigned(root.height), AllPlanes, ZPixmap);
    }
    ~ScreenShot()
    {
        if (image)
            XDestroyImage(image);
    }
    ScreenShot(const ScreenShot&) = delete;
    ScreenShot& operator=(const ScreenShot&) = delete;
};

// Whether a mapped window shows its first frame: most of a band of pixels across its middle (through
// the card row) differs from the screen beneath it before it was mapped. A single pixel would also take
// a stray change for the frame; and the band alone is fetched, so each poll asks little of the server
// while the program is drawing through it.
bool drawsOver(Display* d, Window w, const ScreenShot& before)
{
    XWindowAttributes attributes;
    if (!before.image || !XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable)
        return false;
    int x0 = 0, y0 = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x0, &y0, &child);
    constexpr int bandHeight = 16;
    const int top = std::max(0, attributes.height / 2 - bandHeight / 2);
    const int rows = std::min(bandHeight, attributes.height - top);
    if (rows <= 0 || attributes.width <= 0)
        return false;
    XImage* image = XGetImage(d, w, 0, top, unsigned(attributes.width), unsigned(rows), AllPlanes, ZPixmap);
    if (!image)
        return false;
    long compared = 0, differing = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            const int rx = x0 + x, ry = y0 + top + y;
            if (rx < 0 || ry < 0 || rx >= before.image->width || ry >= before.image->height)
                continue;
            ++compared;
            if ((XGetPixel(image, x, y) & 0xffffff) != (XGetPixel(before.image, rx, ry) & 0xffffff))
                ++differing;
        }
    XDestroyImage(image);
    return compared > 0 && differing * 2 >= compared;
}

// Whether the panel shows its cards: the first card's square, at the leading end of the card row, holds a
// drawing rather than the flat panel surface (an empty row, or a panel that says it is empty, leaves it
// plain). The row lies 20 points above the panel's bottom edge and is 228 points tall; cards stand 14
// points inside it, the row 18 from the panel's side.
bool drawsCards(Display* d, Window w)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable)
        return false;
    const int left = 18 + 14 + 20, top = attributes.height - 20 - 228 + 14 + 40;
    const int width = 150, height = 110;
    if (top < 0 || left + width > attributes.width || top + height > attributes.height)
        return false;
    XImage* image = XGetImage(d, w, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    std::map<unsigned long, int> counts;
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2)
            ++counts[XGetPixel(image, x, y) & 0xffffff];
    XDestroyImage(image);
    const unsigned long common = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
    })->first;
    const auto channel = [](unsigned long pixel, int shift) { return int((pixel >> shift) & 0xff); };
    int apart = 0;
    for (const auto& [pixel, count] : counts) {
        int most = 0;
        for (int shift : {0, 8, 16})
            most = std::max(most, std::abs(channel(pixel, shift) - channel(common, shift)));
        if (most > 40)
            apart += count;
    }
    return apart >= 20;
}

// Waits until the process has drawn a tray icon; the milliseconds since `clock` started, or nothing.
std::optional<double> untilTrayIconDrawn(Display* d, qint64 pid, const QElapsedTimer& clock)
{
    Window icon = None;
    while ((icon = windowsOf(d, pid).embedded) == None) {
        if (clock.elapsed() > 10000)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    while (!isPainted(d, icon)) {
        if (clock.elapsed() > 10000)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// Starts the program on a prepared home and answers once its panel is on screen.
struct RunningProgram {
    QProcess process;
    double startToResponsiveMs = 0;
    const char* failure = "the tray icon was never drawn";
    double startToPanelMs = 0;
    // The first show after launch: Super+D to the panel's first frame on screen (the chord's way
    // through the X server and the hot-key grab included).
    double firstShowMs = 0;
    // From the same Super+D until the panel shows its cards.
    double superDToCardsMs = 0;
    // Exec until the program logs that its history, decoded beside the launch, is in.
    std::optional<double> historyInMs;

    bool start(Display* d, const PreparedHome& prepared = home())
    {
        const bool started = run(d, prepared);
        if (m_watcher.joinable()) {
            // The history may come in after the panel's first frame; a few seconds at most.
            m_stopWatching = !started;
            m_watcher.join();
        }
        return started;
    }

private:
    QTemporaryDir m_logDir;
    std::thread m_watcher;
    std::atomic<bool> m_stopWatching{false};

    // Reads the program's launch log as it is written and notes when the history came in.
    void watchLog(const QString& path, const QElapsedTimer& clock)
    {
        m_watcher = std::thread([this, path, &clock] {
            QFile log(path);
            QByteArray seen;
            while (!m_stopWatching && clock.elapsed() < 5000) {
                if (!log.isOpen())
                    log.open(QIODevice::ReadOnly);
                if (log.isOpen())
                    seen += log.readAll();
                if (seen.contains("gloamer.launch: history in")) {
                    historyInMs = double(clock.nsecsElapsed()) / 1e6;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }

    bool run(Display* d, const PreparedHome& prepared)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", prepared.path());
        env.insert("XDG_DATA_HOME", prepared.path() + "/data");
        env.insert("XDG_CONFIG_HOME", prepared.path() + "/config");
        env.insert("XDG_RUNTIME_DIR", prepared.path() + "/run");
        env.insert("QT_LOGGING_RULES", "gloamer.launch.debug=true");
        env.insert("QT_FORCE_STDERR_LOGGING", "1");
        process.setProcessEnvironment(env);
        const QString logPath = m_logDir.filePath("stderr.log");
        process.setStandardErrorFile(logPath);
        m_clock.start();
        const QElapsedTimer& clock = m_clock;
        process.start(programPath(), {});
        if (!process.waitForStarted(5000))
            return false;
        watchLog(logPath, clock);
        // Responsive: the event loop runs, so launch is complete (stores loaded, module active,
        // chords grabbed); the drawn tray icon is the first sign of it.
        const auto drawn = untilTrayIconDrawn(d, process.processId(), clock);
        if (!drawn)
            return false;
        startToResponsiveMs = *drawn;
        const ScreenShot before(d);
        QElapsedTimer shown;
        shown.start();
        pressSuperD(d);
        ProcessWindows windows;
        while (!(windows = windowsOf(d, process.processId())).topLevel) {
            if (clock.elapsed() > 10000) {
                failure = "no panel after Super+D";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        startToPanelMs = double(clock.nsecsElapsed()) / 1e6;
        while (!drawsOver(d, windows.topLevelWindow, before)) {
            if (shown.elapsed() > 10000) {
                failure = "the panel was never drawn";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        firstShowMs = double(shown.nsecsElapsed()) / 1e6;
        while (!drawsCards(d, windows.topLevelWindow)) {
            if (shown.elapsed() > 10000) {
                failure = "the cards were never drawn";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        superDToCardsMs = double(shown.nsecsElapsed()) / 1e6;
        return true;
    }
    QElapsedTimer m_clock;

public:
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

constexpr int launches = 10;

void BM_ProcessStartToResponsive(benchmark::State& state)
{
    if (!display() || !QFileInfo(programPath()).isExecutable()) {
        state.SkipWithError("needs an X display and the gloamer program");
        return;
    }
    std::vector<double> responsive, panel, firstShow, toCards, historyIn;
    for (auto _ : state) {
        RunningProgram program;
        if (!program.start(display())) {
            state.SkipWithError(program.failure);
            return;
        }
        state.SetIterationTime(program.startToResponsiveMs / 1000.0);
        responsive.push_back(program.startToResponsiveMs);
        panel.push_back(program.startToPanelMs);
        firstShow.push_back(program.firstShowMs);
        toCards.push_back(program.superDToCardsMs);
        if (program.historyInMs)
            historyIn.push_back(*program.historyInMs);
    }
    // A program that does not say when its history is in (an older build) gives no figure.
    if (!historyIn.empty())
        state.counters["history_in_median_ms"] = bench::percentile(historyIn, 0.5);
    state.counters["median_ms"] = bench::percentile(responsive, 0.5);
    state.counters["start_to_panel_median_ms"] = bench::percentile(panel, 0.5);
    state.counters["first_show_median_ms"] = bench::percentile(firstShow, 0.5);
    state.counters["first_show_max_ms"] = *std::max_element(firstShow.begin(), firstShow.end());
    state.counters["super_d_at_launch_to_cards_median_ms"] = bench::percentile(toCards, 0.5);
    state.counters["super_d_at_launch_to_cards_max_ms"] = *std::max_element(toCards.begin(), toCards.end());
    figures()["start-up: exec -> tray icon drawn, hot keys live, median ms"].gloamer
        = bench::percentile(responsive, 0.5);
}
BENCHMARK(BM_ProcessStartToResponsive)->UseManualTime()->Iterations(launches)->Unit(benchmark::kMillisecond);

// --- D-Bus before the first event-loop turn --------------------------------------------------------

// Whether a Unix socket path is one of the session's buses: the session bus named by the environment,
// or the accessibility bus its launcher hands out.
bool isBusSocket(const QString& path)
{
    static const QString session = [] {
        static const QRegularExpression key(QStringLiteral("(?:path|abstract)=([^,;]+)"));
        const auto match = key.match(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        return match.hasMatch() ? match.captured(1) : QString();
    }();
    return (!session.isEmpty() && path == session) || path.contains(u"at-spi") || path.contains(u"dbus");
}

struct BusTrace {
    bool marked = false;
    QStringList before; // buses connected to before the mark
    QStringList after;
};

// Reads strace's log: the connects to a bus before and after the program's first-turn log line.
BusTrace readBusTrace(const QString& log)
{
    static const QRegularExpression connect(
        QStringLiteral(R"re(connect\(\d+, \{sa_family=AF_UNIX, sun_path=@?"([^"]+)")re"));
    BusTrace trace;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return trace;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        if (line.contains(QStringLiteral("write(2, \"gloamer.launch: first event-loop turn"))) {
            trace.marked = true;
            continue;
        }
        const auto match = connect.match(line);
        if (match.hasMatch() && isBusSocket(match.captured(1)))
            (trace.marked ? trace.after : trace.before).append(match.captured(1));
    }
    return trace;
}

void BM_BusBeforeFirstTurn(benchmark::State& state)
{
    if (!display() || !QFileInfo(programPath()).isExecutable()
        || QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()) {
        state.SkipWithError("needs an X display, strace and the gloamer program");
        return;
    }
    int before = 0;
    for (auto _ : state) {
        QTemporaryDir scratch;
        const QString log = scratch.filePath(QStringLiteral("trace"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home().path());
        env.insert("XDG_DATA_HOME", home().path() + "/data");
        env.insert("XDG_CONFIG_HOME", home().path() + "/config");
        env.insert("XDG_RUNTIME_DIR", home().path() + "/run");
        env.insert("QT_LOGGING_RULES", "gloamer.launch.debug=true");
        env.insert("QT_FORCE_STDERR_LOGGING", "1");
        QProcess strace;
        strace.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        strace.start(QStringLiteral("strace"),
            {"-f", "-e", "trace=connect,write", "-e", "signal=none", "-s", "80", "-o", log, programPath()});
        if (!strace.waitForStarted(5000)) {
            state.SkipWithError("strace did not start");
            return;
        }
        // The buses are asked once the loop runs: a second is enough to see them used at all.
        while (!readBusTrace(log).marked && clock.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const BusTrace trace = readBusTrace(log);
        // The traced program's own pid leads the log; ending it ends strace.
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            if (const qint64 pid = file.readLine().split(' ').value(0).toLongLong(); pid > 0)
                ::kill(pid_t(pid), SIGTERM);
        if (!strace.waitForFinished(5000))
            strace.kill();
        strace.waitForFinished(3000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!trace.marked) {
            state.SkipWithError("the first turn was never logged");
            return;
        }
        before = int(trace.before.size());
        state.counters["bus_connects_before_first_turn"] = before;
        state.counters["bus_connects_after"] = double(trace.after.size());
        for (const QString& path : trace.before)
            std::printf("connected before the first turn: %s\n", qPrintable(path));
    }
}
BENCHMARK(BM_BusBeforeFirstTurn)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CopyQStartToTray(benchmark::State& state)
{
    if (!display() || !bench::CopyQ::isInstalled()) {
        state.SkipWithError("needs an X display and copyq");
        return;
    }
    bench::CopyQ copyq;
    if (!copyq.isReady()) {
        state.SkipWithError("CopyQ could not be given the corpus");
        return;
    }
    std::vector<double> responsive;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!copyq.start()) {
            state.SkipWithError("copyq did not start");
            return;
        }
        const auto drawn = untilTrayIconDrawn(display(), copyq.process().processId(), clock);
        copyq.stop();
        if (!drawn) {
            state.SkipWithError("CopyQ's tray icon was never drawn");
            return;
        }
        state.SetIterationTime(*drawn / 1000.0);
        responsive.push_back(*drawn);
    }
    state.counters["median_ms"] = bench::percentile(responsive, 0.5);
    figures()["start-up: exec -> tray icon drawn, hot keys live, median ms"].copyq = bench::percentile(responsive, 0.5);
}
BENCHMARK(BM_CopyQStartToTray)->UseManualTime()->Iterations(launches)->Unit(benchmark::kMillisecond);

// The floor: a bare Qt program that shows a tray icon and nothing else, from exec to its icon drawn.
void BM_BareQtTrayStartToTray(benchmark::State& state)
{
    const QString program = QCoreApplication::applicationDirPath() + "/bare_tray";
    if (!display() || !QFileInfo(program).isExecutable()) {
        state.SkipWithError("needs an X display and bare_tray beside this benchmark");
        return;
    }
    std::vector<double> responsive;
    for (auto _ : state) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        process.start(program, {});
        std::optional<double> drawn;
        if (process.waitForStarted(5000))
            drawn = untilTrayIconDrawn(display(), process.processId(), clock);
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
        if (!drawn) {
            state.SkipWithError("the bare tray icon was never drawn");
            return;
        }
        state.SetIterationTime(*drawn / 1000.0);
        responsive.push_back(*drawn);
    }
    state.counters["median_ms"] = bench::percentile(responsive, 0.5);
}
BENCHMARK(BM_BareQtTrayStartToTray)->UseManualTime()->Iterations(launches)->Unit(benchmark::kMillisecond);

constexpr int idleSeconds = 20;

void BM_IdleCost(benchmark::State& state)
{
    if (!display() || !QFileInfo(programPath()).isExecutable()) {
        state.SkipWithError("needs an X display and the gloamer program");
        return;
    }
    for (auto _ : state) {
        RunningProgram program;
        if (!program.start(display())) {
            state.SkipWithError(program.failure);
            return;
        }
        pressSuperD(display()); // the panel goes away again; the program is left idle
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const qint64 pid = program.process.processId();
        const double before = bench::treeCpuMs(pid);
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const double after = bench::treeCpuMs(pid);
        const double pss = bench::treePssMb(pid);
        state.counters["idle_cpu_ms_per_minute"] = (after - before) * 60.0 / idleSeconds;
        state.counters["pss_mb"] = pss;
        figures()["PSS with the 10,000 texts, history already scored, MB"].gloamer = pss;
        figures()["CPU per idle minute, ms"].gloamer = (after - before) * 60.0 / idleSeconds;
        state.SetIterationTime(idleSeconds);
    }
}
BENCHMARK(BM_IdleCost)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleCostCopyQ(benchmark::State& state)
{
    if (!display() || !bench::CopyQ::isInstalled()) {
        state.SkipWithError("needs an X display and copyq");
        return;
    }
    for (auto _ : state) {
        bench::CopyQ copyq;
        if (!copyq.isReady() || !copyq.start() || !copyq.loadTab()) {
            state.SkipWithError("CopyQ did not start holding the corpus");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const qint64 pid = copyq.process().processId();
        const double before = bench::treeCpuMs(pid);
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const double after = bench::treeCpuMs(pid);
        const double pss = bench::treePssMb(pid);
        state.counters["idle_cpu_ms_per_minute"] = (after - before) * 60.0 / idleSeconds;
        state.counters["pss_mb"] = pss;
        figures()["PSS with the 10,000 texts, history already scored, MB"].copyq = pss;
        figures()["CPU per idle minute, ms"].copyq = (after - before) * 60.0 / idleSeconds;
        state.SetIterationTime(idleSeconds);
    }
}
BENCHMARK(BM_IdleCostCopyQ)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_RescoredMemory(benchmark::State& state)
{
    if (!display() || !QFileInfo(programPath()).isExecutable()) {
        state.SkipWithError("needs an X display and the gloamer program");
        return;
    }
    for (auto _ : state) {
        // The re-score ends by saving its verdicts: the history file is replaced once it is done.
        bench::FileReplacedWatch saved(unscoredHome().dataFolder(), QStringLiteral("history.json"));
        RunningProgram program;
        QElapsedTimer clock;
        clock.start();
        if (!program.start(display(), unscoredHome())) {
            state.SkipWithError(program.failure);
            return;
        }
        pressSuperD(display());
        if (!saved.wait(std::chrono::seconds(120))) {
            state.SkipWithError("the re-scored history was never saved");
            return;
        }
        const double rescoredMs = double(clock.nsecsElapsed()) / 1e6;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double pss = bench::treePssMb(program.process.processId());
        state.counters["rescore_done_ms"] = rescoredMs;
        state.counters["pss_mb"] = pss;
        figures()["PSS after re-scoring the unscored history at launch, MB"].gloamer = pss;
        state.SetIterationTime(rescoredMs / 1000.0);
    }
}
BENCHMARK(BM_RescoredMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The in-process launch reads its data directory from here; the corpus history lies there.
    qputenv("XDG_DATA_HOME", (home().path() + "/data").toUtf8());
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QProcess trayHost;
    if (display()) {
        trayHost.start(QStringLiteral("trayer"),
            {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24", "--SetDockType",
                "false"});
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

    std::printf("\nhistory: %lld corpus texts, %.1f MB UTF-8 (%lld clips on disk)\n", qlonglong(bench::corpusSize),
        double(bench::corpusBytes()) / 1e6, qlonglong(home().clips));
    // CopyQ never re-scores: the memory after gloamer's re-score compares with what CopyQ holds.
    const auto scored = figures().find("PSS with the 10,000 texts, history already scored, MB");
    const auto rescored = figures().find("PSS after re-scoring the unscored history at launch, MB");
    if (scored != figures().end() && rescored != figures().end())
        rescored->second.copyq = scored->second.copyq;
    std::printf("%-58s %13s %13s %7s\n", "figure", "gloamer", "CopyQ", "ratio");
    for (const auto& [name, figure] : figures())
        bench::printFigure(name.c_str(), figure.gloamer, figure.copyq, "");
    return 0;
}
