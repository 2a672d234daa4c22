#pragma once

#include "core/StoreFile.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace gloamer {

class StoreWriterHold;

// The one thread on which the store files are encoded and written, so that saving a long history never
// holds up the main thread. A store hands over its whole value as an encoding step over its own copy
// (Qt's containers share their data until one side changes, so the copy costs a reference count); the
// thread keeps only the newest value of each file, encodes it and replaces the file atomically with the
// sync, through the store file layer. Files are written in the order they were last queued, so a file
// queued after another (a history naming a new picture file) never reaches the disk before it. A
// failed save is reported on the main thread: the layer's log line (or the caller's own), then
// `saveFailed`, by which the store tells its owner. A second after the last save of a burst it hands
// the memory the saves freed back to the system. Created and called on the main thread; outlives the
// stores saving through it.
class StoreWriter : public QObject {
    Q_OBJECT
public:
    using Encode = std::function<StoreFile::Encoded()>;
    // Writes the log line of a failed save, given why it failed.
    using Report = std::function<void(const QString& error)>;

    explicit StoreWriter(QObject* parent = nullptr);
    // Writes what is queued (nothing more once held), then ends the thread.
    ~StoreWriter() override;

    // Queues the value of the file at `path` behind everything queued so far; a value of that file
    // still waiting is dropped for it, as the newer one holds all of it. `encode` runs on the writer
    // thread, so it may read only its own copies.
    void save(const QString& path, const QString& label, Encode encode);
    // The same for an encoder that writes the file piece by piece; `report`, when given, writes the
    // log line of a failure in place of the store file layer's.
    void save(const QString& path, const QString& label, StoreFile::Encoder encode, Report report = {});
    // Deletes the file at `path` once everything queued before has been written (a failure is
    // ignored), so that no file written before it still names it.
    void remove(const QString& path);
    // Calls `done` on the main thread once everything queued so far is on disk or has failed, unless
    // `context` is gone by then or the queue is discarded.
    void whenWritten(QObject* context, std::function<void()> done);

    // Blocks until every queued save is on disk or has failed, and reports the failures before
    // returning. For whoever reads the files (quit, backups, a reload). While held, waits only for a
    // write already under way: the rest stays queued for the release.
    void flush();

    // Writes everything queued, then lets nothing reach the disk until every hold is released; for
    // work on the files themselves, such as a backup import replacing them.
    [[nodiscard]] StoreWriterHold hold();

signals:
    // The save of the file at `path` did not reach the disk (its log line is written).
    void saveFailed(const QString& path);

private:
    friend class StoreWriterHold;
    struct Pending {
        QString label;
        std::function<std::expected<void, QString>()> work; // runs on the thread
        Report report;
    };
    struct Failure {
        QString path;
        QString label;
        QString error;
        Report report;
    };

    void enqueue(const QString& key, Pending job);
    void run();
    void reportFailures();
    void release();
    void discardQueued();

    std::mutex m_lock;
    std::condition_variable m_wake; // the thread: work queued, a hold released, or the end
    std::condition_variable m_idle; // flush: a write finished
    QList<QString> m_order; // paths in the order they were last queued
    QHash<QString, Pending> m_pending;
    QList<Failure> m_failures;
    quint64 m_barriers = 0;
    bool m_writing = false;
    bool m_stopping = false;
    int m_holds = 0;
    std::thread m_thread;
};

// Keeps the store writer from writing while it lives (RAII); releasing or destroying it lets the
// queued saves land. Main thread only.
class StoreWriterHold {
public:
    StoreWriterHold() = default;
    ~StoreWriterHold() { release(); }
    StoreWriterHold(StoreWriterHold&& other) noexcept : m_writer(std::exchange(other.m_writer, nullptr)) { }
    StoreWriterHold& operator=(StoreWriterHold&& other) noexcept;
    StoreWriterHold(const StoreWriterHold&) = delete;
    StoreWriterHold& operator=(const StoreWriterHold&) = delete;

    // Forgets every save queued so far: they hold the values of files that were replaced meanwhile.
    void discardQueued();
    void release();
    bool isHeld() const { return m_writer != nullptr; }

private:
    friend class StoreWriter;
    explicit StoreWriterHold(StoreWriter* writer) : m_writer(writer) { }

    QPointer<StoreWriter> m_writer;
};

} // namespace gloamer
