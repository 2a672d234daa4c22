// Capture latency with a 10,000-clip history loaded, on a real X display:
//   copy -> store:  from an X client taking the CLIPBOARD selection to the clip being in the history
//   copy -> disk:   to "history.json" having been replaced
//   CPU per capture: process CPU time spent from the ownership change to the file being written
//   memory:          resident set after 1,000 copies
// Run under Xvfb (scripts/lib/session.sh); needs DISPLAY. Timings are reported as counters (medians
// and 95th percentiles in milliseconds); the benchmark's own time is the copy -> store median.
#include "capture/ClipboardMonitor.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/RecordCodec.h"
#include "platform/LiveScheduler.h"
#include "platform/linux/LiveFrontmostApplication.h"
#include "platform/linux/LivePasteboard.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace gloamer;
using Clock = std::chrono::steady_clock;

namespace {

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Another X client: owns the CLIPBOARD selection with a given text and answers requests for it, on a
// thread and display connection of its own.
class SelectionOwner {
public:
    SelectionOwner()
    {
        if (::pipe(m_wake) != 0)
            std::abort();
        m_thread = std::thread([this] { run(); });
    }
    ~SelectionOwner()
    {
        m_stop = true;
        wake();
        m_thread.join();
    }

    // Takes the selection with `text`; returns the moment ownership was taken.
    Clock::time_point take(const QByteArray& text)
    {
        {
            std::lock_guard lock(m_mutex);
            m_pending = text;
            m_taken = false;
        }
        wake();
        while (!m_taken.load())
            std::this_thread::yield();
        return m_takenAt;
    }

private:
    void wake()
    {
        const char c = 1;
        [[maybe_unused]] auto written = ::write(m_wake[1], &c, 1);
    }

    void run()
    {
        Display* d = XOpenDisplay(nullptr);
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
        const Atom targets = XInternAtom(d, "TARGETS", False);
        const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
        const Atom plain = XInternAtom(d, "text/plain", False);
        const Atom plainUtf8 = XInternAtom(d, "text/plain;charset=utf-8", False);
        QByteArray current;
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        while (!m_stop) {
            while (XPending(d)) {
                XEvent event;
                XNextEvent(d, &event);
                if (event.type != SelectionRequest)
                    continue;
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = request.requestor;
                reply.selection = request.selection;
                reply.target = request.target;
                reply.time = request.time;
                reply.property = request.property == None ? request.target : request.property;
                if (request.target == targets) {
                    const Atom offered[] = {targets, utf8, plainUtf8, plain, XA_STRING};
                    XChangeProperty(d, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(offered), 5);
                } else if (request.target == utf8 || request.target == plain || request.target == plainUtf8
                           || request.target == XA_STRING) {
                    XChangeProperty(d, request.requestor, reply.property, request.target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(current.constData()), int(current.size()));
                } else {
                    reply.property = None;
                }
                XSendEvent(d, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
                XFlush(d);
            }
            if (::poll(fds, 2, 50) <= 0)
                continue;
            if (fds[1].revents & POLLIN) {
                char buffer[64];
                [[maybe_unused]] auto got = ::read(m_wake[0], buffer, sizeof buffer);
                std::lock_guard lock(m_mutex);
                if (!m_pending.isNull()) {
                    current = m_pending;
                    m_pending = QByteArray();
                    XSetSelectionOwner(d, clipboard, w, CurrentTime);
                    XFlush(d);
                    m_takenAt = Clock::now();
                    m_taken = true;
                }
            }
        }
        XDestroyWindow(d, w);
        XCloseDisplay(d);
    }

    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QByteArray m_pending;
    std::atomic<bool> m_taken{false};
    Clock::time_point m_takenAt;
};

QList<ClipItem> generatedHistory(int count)
{
    QList<ClipItem> clips;
    clips.reserve(count);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        ClipItem clip;
        clip.id = QUuid::createUuid();
        clip.content = QStringLiteral("history entry %1: the quick brown fox jumps over the lazy dog %2").arg(i).arg(i * 7919);
        clip.label = QStringLiteral("Text");
        clip.displayValue = clip.content;
        clip.sourceAppName = QStringLiteral("Editor");
        clip.sourceBundleID = QStringLiteral("org.example.Editor");
        clip.date = now.addSecs(-i);
        clip.meta = QStringLiteral("Text");
        SecretVerdict verdict;
        verdict.modelVersion = 1;
        clip.secret = verdict;
        clips << clip;
    }
    return clips;
}

struct World {
    QTemporaryDir dir;
    LiveScheduler scheduler;
    LivePasteboard pasteboard;
    LiveFrontmostApplication frontmost{scheduler};
    ClipImageStore images{dir.filePath(QStringLiteral("images"))};
    std::unique_ptr<ClipStore> store;
    std::unique_ptr<ClipboardMonitor> monitor;
    SelectionOwner owner;
    QString expected;
    std::optional<Clock::time_point> inStore;
    std::optional<Clock::time_point> onDisk;
    int copies = 0;

    World()
    {
        const QString path = dir.filePath(QStringLiteral("history.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(*RecordCodec::encodeClips(generatedHistory(ClipStore::hardCap)));
        file.close();
        store = std::make_unique<ClipStore>(path, scheduler, images);
        monitor = std::make_unique<ClipboardMonitor>(*store, pasteboard, frontmost, scheduler);
        QObject::connect(store.get(), &ClipStore::itemsChanged, [this] {
            if (!inStore && !store->items().isEmpty() && store->items().front().content == expected)
                inStore = Clock::now();
        });
        QObject::connect(monitor.get(), &ClipboardMonitor::captured, [this] {
            if (!store->items().isEmpty() && store->items().front().content == expected)
                onDisk = Clock::now();
        });
        monitor->start();
    }

    struct Sample {
        double storeMs;
        double diskMs;
        double cpuMs;
    };

    std::optional<Sample> copyOnce()
    {
        expected = QStringLiteral("benchmark copy %1 %2").arg(++copies).arg(QUuid::createUuid().toString());
        inStore.reset();
        onDisk.reset();
        const double cpuBefore = cpuMs();
        const Clock::time_point taken = owner.take(expected.toUtf8());
        const auto deadline = taken + std::chrono::seconds(3);
        while (!onDisk && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (!onDisk || !inStore)
            return std::nullopt;
        const double cpu = cpuMs() - cpuBefore;
        using Ms = std::chrono::duration<double, std::milli>;
        return Sample{Ms(*inStore - taken).count(), Ms(*onDisk - taken).count(), cpu};
    }
};

World* world = nullptr;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

void BM_CopyToStoreWith10000Clips(benchmark::State& state)
{
    std::vector<double> toStore, toDisk, cpu;
    int failures = 0;
    for (auto _ : state) {
        const auto sample = world->copyOnce();
        if (!sample) {
            ++failures;
            state.SetIterationTime(3.0);
            continue;
        }
        toStore.push_back(sample->storeMs);
        toDisk.push_back(sample->diskMs);
        cpu.push_back(sample->cpuMs);
        state.SetIterationTime(sample->storeMs / 1000.0);
    }
    state.counters["store_median_ms"] = percentile(toStore, 0.5);
    state.counters["store_p95_ms"] = percentile(toStore, 0.95);
    state.counters["disk_median_ms"] = percentile(toDisk, 0.5);
    state.counters["disk_p95_ms"] = percentile(toDisk, 0.95);
    state.counters["cpu_median_ms"] = percentile(cpu, 0.5);
    state.counters["cpu_p95_ms"] = percentile(cpu, 0.95);
    state.counters["history_clips"] = double(world->store->items().size());
    state.counters["missed"] = failures;
}
BENCHMARK(BM_CopyToStoreWith10000Clips)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_ResidentMemoryAfter1000Copies(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = residentMb();
        int missed = 0;
        for (int i = 0; i < 1000; ++i)
            missed += world->copyOnce() ? 0 : 1;
        state.counters["rss_before_mb"] = before;
        state.counters["rss_after_1000_copies_mb"] = residentMb();
        state.counters["missed"] = missed;
    }
}
BENCHMARK(BM_ResidentMemoryAfter1000Copies)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // Keep the benchmark's files out of the user's data folder.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_capture needs an X display (run it under Xvfb)\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    World w;
    world = &w;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    world = nullptr;
    return 0;
}
