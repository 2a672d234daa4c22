#pragma once

#include "model/ClipItem.h"
#include "stores/RecordCodec.h"

#include <QList>
#include <QString>

#include <atomic>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace gloamer {

// Reads and decodes the history file on a thread of its own, started at the top of `main`, so that
// the decode of a long history overlaps the rest of the launch; the history store takes the result.
// It only reads: whatever the file layer does about a file it cannot use (setting it aside, the log
// lines) is left to the store's own load, which also runs whenever the file changed meanwhile (an
// interrupted import finished, the earlier product's folder moved into place).
class HistoryPreload {
public:
    enum class Start { now, onRequest };
    // With `Start::onRequest` the thread starts at `start()`, or at `take()` if that comes first.
    explicit HistoryPreload(QString path, Start start = Start::now);
    // Waits for the thread (which skips the decode when nobody will take it).
    ~HistoryPreload();
    HistoryPreload(const HistoryPreload&) = delete;
    HistoryPreload& operator=(const HistoryPreload&) = delete;

    const QString& path() const { return m_path; }
    // Starts the read and decode; once only, from the thread that made it.
    void start();
    // Whether the clips are still to come (read, decoded, or not yet started): what the main thread
    // does meanwhile is free.
    bool isBusy() const { return !m_finished.load(std::memory_order_acquire); }
    // Starts the thread if it has not started, waits for it, then answers once what it made of the
    // file: the decoded clips, or why the file does not decode. Nothing when it read no file, or when
    // the file at the path is no longer the one it read (same file, size and modification time).
    // `textFiles`, when given, learns which clip's text came from which file of the history's text
    // folder.
    using Result = std::expected<QList<ClipItem>, DecodeError>;
    std::optional<Result> take(RecordCodec::TextFiles* textFiles = nullptr);
    // Called once when the thread is done, on that thread (at once, on the caller's, when it already
    // is); an empty handler withdraws the one set, and once it returns the old one is no longer called.
    void setFinishedHandler(std::function<void()> handler);

private:
    void run();

    QString m_path;
    std::optional<Result> m_result;
    RecordCodec::TextFiles m_textFiles;
    struct stat m_read = {};
    std::atomic<bool> m_abandoned{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_handlerLock;
    std::function<void()> m_finishedHandler;
    std::thread m_thread;
};

} // namespace gloamer
