#pragma once

#include "platform/ClipboardReader.h"

#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace gloamer {

// The CLIPBOARD selection read on a thread of its own, over an X connection of its own (Xlib), so a
// slow owner never holds up Qt's connection or the main thread. One read at a time: the list of
// targets, marker values, then the text or an image (in increments when the owner sends it so); each
// answer of the owner waited for at most the read's answer limit, the whole read at most ten times
// that, apart from a value sent in pieces that keep coming (up to two minutes). The connection is
// opened on the first read, or when reading ahead begins: the thread then also hears of every new owner
// (XFixes) and reads a copy of another client that no read asked for within `readAheadGrace` of its
// notice, as patiently as the reads ahead are asked to be. Reads that are not patient go to a second
// such thread and connection, made on the first of them, so that none waits behind an owner that takes
// seconds to answer.
class LiveClipboardReader final : public ClipboardReader {
    Q_OBJECT
public:
    enum class Selection { clipboard, primary };
    explicit LiveClipboardReader(QObject* parent = nullptr);
    // A reader of the primary selection, say, instead of the clipboard.
    explicit LiveClipboardReader(Selection selection, QObject* parent = nullptr);
    // Waits for the read under way, at most the answer limit.
    ~LiveClipboardReader() override;

    // Long enough for a main thread that is free to ask first, so a copy capture leaves alone (paused,
    // or of an ignored application) is read no further than capture reads it; short against the
    // fraction of a second a copy made in a hurry stays on the clipboard.
    static constexpr std::chrono::milliseconds readAheadGrace{15};

    void read(const ClipboardQuery& query, QObject* context, Done done) override;
    std::optional<ClipboardPeek> readWaiting(const ClipboardQuery& query, std::chrono::milliseconds wait) override;
    void readAhead(const std::optional<ClipboardQuery>& query) override;
    void takeMissed(std::optional<quint64> owner, QObject* context, MissedDone done) override;

private:
    struct Request {
        ClipboardQuery query;
        std::promise<std::optional<ClipboardPeek>> answer;
        // Hands the answer to the main thread; empty for a waited read.
        std::function<void(std::optional<ClipboardPeek>)> deliver;
        // Instead of a read: hands over the copies read ahead before the latest one of `missedOwner`.
        std::function<void(std::vector<ClipboardPeek>)> deliverMissed;
        std::optional<quint64> missedOwner;
        bool missed = false;
    };
    std::shared_future<std::optional<ClipboardPeek>> enqueue(
        const ClipboardQuery& query, std::function<void(std::optional<ClipboardPeek>)> deliver = {});
    void submit(std::unique_ptr<Request> request);
    void run();
    void wake();
    // The reader that serves `query`: this one, or the one for reads that are not patient.
    LiveClipboardReader& laneFor(const ClipboardQuery& query);

    Selection m_selection = Selection::clipboard;
    // The program's own X client, whose copies are never read ahead: its window ids share these bits.
    quint32 m_ownBase = 0;
    quint32 m_ownMask = 0;
    std::mutex m_lock;
    int m_wakeFd = -1; // an eventfd the thread waits on beside the X connection
    std::deque<std::unique_ptr<Request>> m_requests;
    std::optional<ClipboardQuery> m_readAhead; // under m_lock
    quint64 m_readAheadChanges = 0; // under m_lock
    std::atomic<bool> m_stopping{false}; // set under m_lock; read without it during a long transfer
    std::thread m_thread;
    // Serves the reads that are not patient; made on the first.
    std::unique_ptr<LiveClipboardReader> m_impatient;
    bool m_impatientLane = false;
};

} // namespace gloamer
