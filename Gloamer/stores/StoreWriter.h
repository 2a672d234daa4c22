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
// sync, through the store file layer. A failed save is reported on the main thread: the layer's log
// line, then `saveFailed`, by which the store tells its owner. Created and called on the main thread;
// outlives the stores saving through it.
class StoreWriter : public QObject {
    Q_OBJECT
public:
    using Encode = std::function<StoreFile::Encoded()>;

    explicit StoreWriter(QObject* parent = nullptr);
    // Writes what is queued (nothing more once held), then ends the thread.
    ~StoreWriter() override;

    // Queues the value of the file at `path`; a value of that file still waiting is dropped for it, as
    // the newer one holds all of it. `encode` runs on the writer thread, so it may read only its own
    // copies.
    void save(const QString& path, const QString& label, Encode encode);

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
        Encode encode;
    };
    struct Failure {
        QString path;
        QString label;
        QString error;
    };

    void run();
    void reportFailures();
    void release();
    void discardQueued();

    std::mutex m_lock;
    std::condition_variable m_wake; // the thread: work queued, a hold released, or the end
    std::condition_variable m_idle; // flush: a write finished
    QList<QString> m_order; // paths in the order they were first queued
    QHash<QString, Pending> m_pending;
    QList<Failure> m_failures;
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
