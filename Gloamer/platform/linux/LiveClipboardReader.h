#pragma once

#include "platform/ClipboardReader.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace gloamer {

// The CLIPBOARD selection read on a thread of its own, over an X connection of its own (Xlib), so a
// slow owner never holds up Qt's connection or the main thread. One read at a time: the list of
// targets, marker values, then the text or an image (in increments when the owner sends it so); each
// answer of the owner waited for at most `answerLimit`, the whole read at most ten times that, apart
// from a value sent in pieces that keep coming (up to two minutes). The connection is opened on the
// first read.
class LiveClipboardReader final : public ClipboardReader {
    Q_OBJECT
public:
    enum class Selection { clipboard, primary };
    explicit LiveClipboardReader(QObject* parent = nullptr);
    // A reader of the primary selection, say, instead of the clipboard.
    explicit LiveClipboardReader(Selection selection, QObject* parent = nullptr);
    // Waits for the read under way, at most the answer limit.
    ~LiveClipboardReader() override;

    void read(const ClipboardQuery& query, QObject* context, Done done) override;
    std::optional<ClipboardPeek> readWaiting(const ClipboardQuery& query, std::chrono::milliseconds wait) override;

private:
    struct Request {
        ClipboardQuery query;
        std::promise<std::optional<ClipboardPeek>> answer;
        // Hands the answer to the main thread; empty for a waited read.
        std::function<void(std::optional<ClipboardPeek>)> deliver;
    };
    std::shared_future<std::optional<ClipboardPeek>> enqueue(
        const ClipboardQuery& query, std::function<void(std::optional<ClipboardPeek>)> deliver = {});
    void run();

    Selection m_selection = Selection::clipboard;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<Request>> m_requests;
    std::atomic<bool> m_stopping{false}; // set under m_lock; read without it during a long transfer
    std::thread m_thread;
};

} // namespace gloamer
