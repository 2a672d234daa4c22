// Capture with the corpus (10,000 realistic texts) as the history, on a real X display (run it under
// Xvfb: scripts/lib/session.sh or scripts/bench). Each copy is a new text of the corpus' kind, taken
// into the CLIPBOARD selection by another X client of this process.
//
// In this process, the history store and capture monitor of the program:
//   copy -> store:   from the selection changing owner to the clip being in the history
//   copy -> disk:    to the history having been replaced on disk (seen from a thread of its own)
//   main thread blocked: the longest an event posted to the main thread waited while a copy was
//                    handled (the panel could not draw during it)
//   memory:          resident set after 1,000 copies
// From outside, the real gloamer program and CopyQ (when installed; save delays 0) on private homes
// holding the same texts, one after the other:
//   owner change -> store file replaced: median, p90, p95
//   CPU per copy, all threads and helper processes: the process tree's CPU time over 100 copies and
//                    the 2 s after them
//   PSS after the copies: the process tree's proportional set size 2 s after the last copy
// And the real gloamer alone capturing one 200 MB text: its resident memory before, its peak during the
// capture, what it holds after, and how long the text took to reach the store file.
// Prints those figures side by side with their ratio at the end.
#include "capture/ClipboardMonitor.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/StoreWriter.h"
#include "stores/RecordCodec.h"
#include "platform/LiveScheduler.h"
#include "platform/linux/LiveFrontmostApplication.h"
#include "platform/linux/LiveClipboardReader.h"
#include "platform/linux/LivePasteboard.h"

#include "Corpus.h"
#include "CopyQ.h"
#include "ProcessFigures.h"

#include <QElapsedTimer>
#include <QProcess>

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
#include <map>
#include <memory>
#include <optional>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <malloc.h>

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
        // A late answer may go to a reader's window that is gone; that is no reason to stop.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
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

    // Content (not the list of types) is answered this long after it was asked for: a slow owner.
    void setAnswerDelay(std::chrono::milliseconds delay) { m_answerDelayMs = int(delay.count()); }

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
        // Requests held back by the answer delay, with the moment each is due.
        std::vector<std::pair<Clock::time_point, XSelectionRequestEvent>> held;
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        while (!m_stop) {
            for (;;) {
                XSelectionRequestEvent request{};
                const auto due = std::ranges::find_if(held, [](const auto& h) { return h.first <= Clock::now(); });
                if (due != held.end()) {
                    request = due->second;
                    held.erase(due);
                } else if (XPending(d)) {
                    XEvent event;
                    XNextEvent(d, &event);
                    if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete)
                        sendNextPiece(d, event.xproperty, current);
                    if (event.type != SelectionRequest)
                        continue;
                    request = event.xselectionrequest;
                    if (m_answerDelayMs.load() > 0 && request.target != targets) {
                        held.emplace_back(Clock::now() + std::chrono::milliseconds(m_answerDelayMs.load()), request);
                        continue;
                    }
                } else {
                    break;
                }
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
                } else if ((request.target == utf8 || request.target == plain || request.target == plainUtf8
                               || request.target == XA_STRING)
                    && current.size() > pieceBytes) {
                    // Larger than one request may carry: sent in pieces, each once the reader took the last.
                    XSelectInput(d, request.requestor, PropertyChangeMask);
                    const long size = long(current.size());
                    XChangeProperty(d, request.requestor, reply.property, XInternAtom(d, "INCR", False), 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
                    m_transfers.push_back({request.requestor, reply.property, request.target, 0});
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
                    m_transfers.clear();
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

    // A text sent in pieces to one reader; `sent` bytes went before.
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        qsizetype sent;
    };
    static constexpr qsizetype pieceBytes = 128 * 1024;

    // The reader took a piece (or the announcement) of a transfer: the next one follows, and after the
    // last an empty one ends it.
    void sendNextPiece(Display* d, const XPropertyEvent& deleted, const QByteArray& text)
    {
        const auto transfer = std::ranges::find_if(m_transfers,
            [&](const Transfer& t) { return t.requestor == deleted.window && t.property == deleted.atom; });
        if (transfer == m_transfers.end())
            return;
        const qsizetype size = std::min(pieceBytes, text.size() - transfer->sent);
        XChangeProperty(d, transfer->requestor, transfer->property, transfer->type, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(text.constData() + transfer->sent), int(size));
        XFlush(d);
        transfer->sent += size;
        if (size == 0)
            m_transfers.erase(transfer);
    }

    std::vector<Transfer> m_transfers;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_answerDelayMs{0};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QByteArray m_pending;
    std::atomic<bool> m_taken{false};
    Clock::time_point m_takenAt;
};

// The text of the n-th copy: a corpus text made new by its number, so each copy adds a clip.
QByteArray copyText(int n)
{
    const QStringList& texts = bench::corpusTexts();
    return (QStringLiteral("copy %1 ").arg(n) + texts[n % texts.size()]).toUtf8();
}

// How long the main thread keeps the events posted to it waiting: another thread posts one every
// millisecond and times its delivery, so the longest wait is the longest time the event loop could
// not run (nor the panel draw).
class MainThreadProbe {
public:
    MainThreadProbe() : m_thread([this] { run(); }) { }
    ~MainThreadProbe()
    {
        m_stop = true;
        m_thread.join();
    }
    void reset() { m_longestNs = 0; }
    double longestMs() const { return double(m_longestNs.load()) / 1e6; }

private:
    void run()
    {
        while (!m_stop) {
            const Clock::time_point sent = Clock::now();
            auto delivered = std::make_shared<std::atomic<bool>>(false);
            QMetaObject::invokeMethod(
                qApp, [delivered] { delivered->store(true); }, Qt::QueuedConnection);
            while (!delivered->load() && !m_stop)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            const long long waited = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - sent).count();
            long long longest = m_longestNs.load();
            while (waited > longest && !m_longestNs.compare_exchange_weak(longest, waited)) { }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_longestNs{0};
    std::thread m_thread;
};

SelectionOwner* selection = nullptr;

struct World {
    QTemporaryDir dir;
    LiveScheduler scheduler;
    LivePasteboard pasteboard;
    LiveClipboardReader reader;
    LiveFrontmostApplication frontmost{scheduler};
    StoreWriter writer;
    ClipImageStore images{dir.filePath(QStringLiteral("images")), &writer};
    // Stamps the history's replacement on a thread of its own, so the main thread is never made to
    // wait for the writer.
    bench::FileReplacedWatch replaced{dir.path(), QStringLiteral("history.json")};
    std::unique_ptr<ClipStore> store;
    std::unique_ptr<ClipboardMonitor> monitor;
    SelectionOwner& owner = *selection;
    QString expected;
    std::optional<Clock::time_point> inStore;
    std::optional<Clock::time_point> onDisk;
    int copies = 0;

    World()
    {
        const QString path = dir.filePath(QStringLiteral("history.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bench::encodedHistory(bench::corpusHistory(true)));
        file.close();
        store = std::make_unique<ClipStore>(path, scheduler, images, writer);
        monitor = std::make_unique<ClipboardMonitor>(*store, pasteboard, reader, frontmost, scheduler);
        QObject::connect(store.get(), &ClipStore::itemsChanged, [this] {
            if (!inStore && !store->items().isEmpty() && store->items().front().content == expected)
                inStore = Clock::now();
        });
        monitor->start();
    }

    struct Sample {
        double storeMs;
        double diskMs;
        double cpuMs;
        double blockedMs;
    };
    MainThreadProbe mainThread;

    std::optional<Sample> copyOnce()
    {
        const QByteArray text = copyText(++copies);
        expected = QString::fromUtf8(text);
        inStore.reset();
        onDisk.reset();
        QCoreApplication::processEvents();
        replaced.drain();
        mainThread.reset();
        const double cpuBefore = cpuMs();
        const Clock::time_point taken = owner.take(text);
        QEventLoop loop;
        std::thread watcher([&] {
            onDisk = replaced.wait(std::chrono::seconds(3));
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        watcher.join();
        if (!onDisk || !inStore)
            return std::nullopt;
        const double cpu = cpuMs() - cpuBefore;
        using Ms = std::chrono::duration<double, std::milli>;
        return Sample{Ms(*inStore - taken).count(), Ms(*onDisk - taken).count(), cpu, mainThread.longestMs()};
    }
};

std::unique_ptr<World> world;

using bench::percentile;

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

void BM_CopyToStoreWith10000Clips(benchmark::State& state)
{
    std::vector<double> toStore, toDisk, cpu, blocked;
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
        blocked.push_back(sample->blockedMs);
        state.SetIterationTime(sample->storeMs / 1000.0);
    }
    state.counters["store_median_ms"] = percentile(toStore, 0.5);
    state.counters["store_p95_ms"] = percentile(toStore, 0.95);
    state.counters["disk_median_ms"] = percentile(toDisk, 0.5);
    state.counters["disk_p95_ms"] = percentile(toDisk, 0.95);
    state.counters["cpu_median_ms"] = percentile(cpu, 0.5);
    state.counters["cpu_p95_ms"] = percentile(cpu, 0.95);
    state.counters["blocked_median_ms"] = percentile(blocked, 0.5);
    state.counters["blocked_p95_ms"] = percentile(blocked, 0.95);
    state.counters["history_clips"] = double(world->store->items().size());
    figures()["main thread blocked by a copy, p95 ms (in process)"].gloamer = percentile(blocked, 0.95);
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

// A copy whose owner answers three seconds late: the longest the main thread stops meanwhile, and
// whether the next, ordinary copy is still captured.
void BM_OwnerSlowByThreeSeconds(benchmark::State& state)
{
    std::vector<double> blocked;
    int missed = 0;
    for (auto _ : state) {
        world->mainThread.reset();
        selection->setAnswerDelay(std::chrono::seconds(3));
        selection->take(copyText(++world->copies));
        QEventLoop loop;
        QTimer::singleShot(3500, &loop, &QEventLoop::quit);
        loop.exec();
        selection->setAnswerDelay({});
        blocked.push_back(world->mainThread.longestMs());
        missed += world->copyOnce() ? 0 : 1;
        state.SetIterationTime(3.5);
    }
    state.counters["blocked_median_ms"] = percentile(blocked, 0.5);
    state.counters["blocked_max_ms"] = percentile(blocked, 1.0);
    state.counters["next_copy_missed"] = missed;
    figures()["main thread blocked by an owner 3 s slow, max ms (in process)"].gloamer = percentile(blocked, 1.0);
}
BENCHMARK(BM_OwnerSlowByThreeSeconds)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// --- the real programs, measured from outside -----------------------------------------------------

constexpr int outsideCopies = 100;

QString programPath()
{
    const QString fromEnv = qEnvironmentVariable("GLOAMER_BINARY");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QCoreApplication::applicationDirPath() + "/../bin/gloamer";
}

struct OutsideFigures {
    std::vector<double> replacedMs;
    double cpuPerCopyMs = 0;
    double pssMb = 0;
    int missed = 0;
};

// Copies until one copy is stored, which shows the program capturing.
bool warmUp(bench::FileReplacedWatch& replaced, int& n)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        replaced.drain();
        selection->take(copyText(n++));
        if (replaced.wait(std::chrono::seconds(3)))
            return true;
    }
    return false;
}

// Copies one text after another while the program at `pid` runs, each once the store file showed the
// previous one; the first copies until one is stored warm it up and are not counted.
std::optional<OutsideFigures> copyInto(qint64 pid, bench::FileReplacedWatch& replaced, int firstCopy)
{
    int n = firstCopy;
    if (!warmUp(replaced, n))
        return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    OutsideFigures figures;
    const double cpuBefore = bench::treeCpuMs(pid);
    for (int i = 0; i < outsideCopies; ++i) {
        replaced.drain();
        const Clock::time_point taken = selection->take(copyText(n++));
        const auto at = replaced.wait(std::chrono::seconds(3));
        if (!at) {
            ++figures.missed;
            continue;
        }
        figures.replacedMs.push_back(std::chrono::duration<double, std::milli>(*at - taken).count());
        // Time for the work that follows the write (a save's sync, freeing) to end before the next copy.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // Read two seconds after the last copy, the same for every program: what a program does once the
    // copies pause (a save's sync, returning freed memory a second later) is part of their cost, and
    // its memory is what it holds from then on.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    figures.cpuPerCopyMs = (bench::treeCpuMs(pid) - cpuBefore) / outsideCopies;
    figures.pssMb = bench::treePssMb(pid);
    return figures;
}

void report(benchmark::State& state, const OutsideFigures& f, bool copyq)
{
    const double median = percentile(f.replacedMs, 0.5), p90 = percentile(f.replacedMs, 0.9),
                 p95 = percentile(f.replacedMs, 0.95);
    state.counters["replaced_median_ms"] = median;
    state.counters["replaced_p90_ms"] = p90;
    state.counters["replaced_p95_ms"] = p95;
    state.counters["cpu_per_copy_ms"] = f.cpuPerCopyMs;
    state.counters["pss_mb"] = f.pssMb;
    state.counters["missed"] = f.missed;
    auto set = [copyq](const char* name, double value) {
        if (copyq)
            figures()[name].copyq = value;
        else
            figures()[name].gloamer = value;
    };
    set("owner change -> store file replaced, median ms", median);
    set("owner change -> store file replaced, p90 ms", p90);
    set("owner change -> store file replaced, p95 ms", p95);
    set("CPU per copy, all threads, ms", f.cpuPerCopyMs);
    set("PSS after the copies, MB", f.pssMb);
    state.SetIterationTime(median / 1000.0);
}

QString madeFolder(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

// The real program on a private home holding the corpus as its history, with a watch on its store file.
struct RunningProgram {
    QTemporaryDir home;
    QString data = madeFolder(home.path() + "/data/Gloamer");
    bench::FileReplacedWatch replaced{data, QStringLiteral("history.json")};
    QProcess process;

    // False, with the benchmark told why, when the program is missing or did not start. The
    // in-process history stops listening first, so it neither captures the copies nor loads the machine.
    bool start(benchmark::State& state)
    {
        world.reset();
        if (!QFileInfo(programPath()).isExecutable()) {
            state.SkipWithError("needs the gloamer program");
            return false;
        }
        QDir().mkpath(home.path() + "/run");
        QFile::setPermissions(
            home.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        {
            QFile file(data + "/history.json");
            file.open(QIODevice::WriteOnly);
            file.write(bench::encodedHistory(bench::corpusHistory(true)));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(programPath(), {});
        if (process.waitForStarted(5000))
            return true;
        state.SkipWithError("gloamer did not start");
        return false;
    }
    ~RunningProgram()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
    }
};

void BM_ProgramCopyToFile(benchmark::State& state)
{
    for (auto _ : state) {
        RunningProgram program;
        if (!program.start(state))
            return;
        const auto figures = copyInto(program.process.processId(), program.replaced, 100000);
        if (!figures) {
            state.SkipWithError("gloamer stored no copy");
            return;
        }
        report(state, *figures, false);
    }
}
BENCHMARK(BM_ProgramCopyToFile)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A realistic text of `bytes` bytes of UTF-8: the corpus over and over, one text a line. Only texts
// scored as no secret, so that the clip is one the store file keeps; with `latin1`, only those the
// history holds in Latin-1.
QByteArray corpusText(qsizetype bytes, bool latin1)
{
    QByteArray once;
    for (const ClipItem& clip : bench::corpusHistory(true))
        if (clip.secretTier() == SecretTier::none && (!latin1 || clip.content.isLatin1()))
            once += clip.content.toString().toUtf8() + '\n';
    QByteArray text;
    text.reserve(bytes);
    while (text.size() + once.size() <= bytes)
        text += once;
    // Cut at a character's start, never inside one.
    qsizetype end = bytes - text.size();
    while (end > 0 && (uchar(once[end]) & 0xC0) == 0x80)
        --end;
    text += once.left(end);
    return text;
}

// "VmHWM:" or "VmRSS:" of a process, in MB.
double statusMb(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The real program captures one 200 MB text, sent in pieces as any large copy is: its resident memory
// before (settled after a first ordinary copy), its peak during the capture and save (the high-water
// mark, reset before the copy), and what it holds once it has settled again; with the time from the
// owner change to the store file holding the text. Argument 0: the corpus as it is, which the history
// holds in UTF-16; 1: its texts that fit Latin-1, held one byte a character.
void BM_ProgramCaptures200MbText(benchmark::State& state)
{
    const QByteArray text = corpusText(qsizetype(200) << 20, state.range(0) == 1);
    for (auto _ : state) {
        RunningProgram program;
        if (!program.start(state))
            return;
        bench::FileReplacedWatch& replaced = program.replaced;
        const qint64 pid = program.process.processId();
        int n = 300000;
        if (!warmUp(replaced, n)) {
            state.SkipWithError("gloamer stored no copy");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double before = statusMb(pid, "VmRSS:");
        // Writing 5 resets the peak to the present resident set.
        QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
            // Not dumpable, the program's /proc files are root's.
            state.SkipWithError("cannot reset the program's peak memory (run the benchmark as root)");
            return;
        }
        clear.close();
        replaced.drain();
        const Clock::time_point taken = selection->take(text);
        const QString file = program.data + "/history.json";
        std::optional<Clock::time_point> saved;
        while (!saved) {
            const auto at = replaced.wait(std::chrono::seconds(600));
            if (!at)
                break;
            if (QFileInfo(file).size() > text.size())
                saved = at;
        }
        if (!saved) {
            state.SkipWithError("gloamer did not save the text");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double peak = statusMb(pid, "VmHWM:");
        state.counters["text_mb"] = double(text.size()) / 1e6;
        state.counters["rss_before_mb"] = before;
        state.counters["peak_mb"] = peak;
        state.counters["peak_over_before_mb"] = peak - before;
        state.counters["peak_over_text"] = (peak - before) / (double(text.size()) / 1e6);
        state.counters["rss_after_mb"] = statusMb(pid, "VmRSS:");
        const double seconds = std::chrono::duration<double>(*saved - taken).count();
        state.counters["copy_to_file_s"] = seconds;
        state.SetIterationTime(seconds);
        // The next benchmark's owner offers no 200 MB text.
        selection->take(copyText(n++));
    }
}
BENCHMARK(BM_ProgramCaptures200MbText)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_CopyQCopyToFile(benchmark::State& state)
{
    world.reset();
    if (!bench::CopyQ::isInstalled()) {
        state.SkipWithError("needs copyq");
        return;
    }
    for (auto _ : state) {
        bench::CopyQ copyq;
        if (!copyq.isReady() || !copyq.start() || !copyq.loadTab()) {
            state.SkipWithError("CopyQ did not start holding the corpus");
            return;
        }
        bench::FileReplacedWatch replaced(copyq.tabFolder(), bench::CopyQ::tabFileName());
        const auto figures = copyInto(copyq.process().processId(), replaced, 200000);
        copyq.stop();
        if (!figures) {
            state.SkipWithError("CopyQ stored no copy");
            return;
        }
        report(state, *figures, true);
    }
}
BENCHMARK(BM_CopyQCopyToFile)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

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
    mallopt(M_ARENA_MAX, 2); // the allocator set up as the program's main does
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    SelectionOwner owner;
    selection = &owner;
    world = std::make_unique<World>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    world.reset();

    std::printf("\nhistory: %lld corpus texts, %.1f MB UTF-8\n", qlonglong(bench::corpusSize),
        double(bench::corpusBytes()) / 1e6);
    std::printf("%-58s %13s %13s %7s\n", "figure", "gloamer", "CopyQ", "ratio");
    for (const auto& [name, figure] : figures())
        bench::printFigure(name.c_str(), figure.gloamer, figure.copyq, "");
    return 0;
}
