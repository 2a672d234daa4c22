#pragma once

#include "platform/ClipboardReader.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace gloamer {

// The CLIPBOARD selection read on a thread of its own, over an X connection of its own (Xlib), so a
// slow owner never holds up Qt's connection or the main thread. One read at a time, each bounded by
// `answerLimit` as a whole: the list of targets, then the UTF-8 text (in increments when the owner
// sends it so). The connection is opened on the first read.
class LiveClipboardReader final : public ClipboardReader {
    Q_OBJECT
public:
    explicit LiveClipboardReader(QObject* parent = nullptr);
    // Waits for the read under way, at most the answer limit.
    ~LiveClipboardReader() override;

    void read(const QStringList& markerTypes, QObject* context, Done done) override;
    std::optional<ClipboardPeek> readWaiting(const QStringList& markerTypes, std::chrono::milliseconds wait) override;

private:
    struct Request {
        QStringList markerTypes;
        std::promise<std::optional<ClipboardPeek>> answer;
        // Hands the answer to the main thread; empty for a waited read.
        std::function<void(std::optional<ClipboardPeek>)> deliver;
    };
    std::shared_future<std::optional<ClipboardPeek>> enqueue(
        const QStringList& markerTypes, std::function<void(std::optional<ClipboardPeek>)> deliver = {});
    void run();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<Request>> m_requests;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace gloamer
