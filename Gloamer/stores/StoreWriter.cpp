#include "stores/StoreWriter.h"

#include "platform/MemoryReturn.h"

#include <QFile>

#include <pthread.h>

#include <chrono>

namespace gloamer {

StoreWriter::StoreWriter(QObject* parent) : QObject(parent)
{
    m_thread = std::thread([this] { run(); });
    ::pthread_setname_np(m_thread.native_handle(), "store writer");
}

StoreWriter::~StoreWriter()
{
    flush();
    {
        std::lock_guard locker(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void StoreWriter::save(const QString& path, const QString& label, Encode encode)
{
    save(path, label, [encode = std::move(encode)](StoreFile::Output& output) -> std::expected<void, QString> {
        const StoreFile::Encoded bytes = encode();
        if (!bytes)
            return std::unexpected(bytes.error());
        output.append(*bytes);
        return {};
    });
}

void StoreWriter::save(const QString& path, const QString& label, StoreFile::Encoder encode, Report report)
{
    enqueue(path,
        Pending{label, [path, label, encode = std::move(encode)] { return StoreFile::replace(encode, path, label); },
            std::move(report)});
}

void StoreWriter::remove(const QString& path)
{
    enqueue(path,
        Pending{QString(),
            [path]() -> std::expected<void, QString> {
                QFile::remove(path);
                return {};
            },
            {}});
}

void StoreWriter::whenWritten(QObject* context, std::function<void()> done)
{
    quint64 number = 0;
    {
        std::lock_guard locker(m_lock);
        number = ++m_barriers;
    }
    // A key no file path can take, as a path never holds a null character.
    const QString key = QChar(0) + QString::number(number);
    enqueue(key,
        Pending{QString(),
            [this, context = QPointer<QObject>(context), done = std::move(done)] {
                // Posted to the writer, which lives on the main thread; `context` is looked at there.
                QMetaObject::invokeMethod(
                    this,
                    [context, done] {
                        if (context)
                            done();
                    },
                    Qt::QueuedConnection);
                return std::expected<void, QString>();
            },
            {}});
}

void StoreWriter::enqueue(const QString& key, Pending job)
{
    Pending replaced;
    {
        std::lock_guard locker(m_lock);
        auto it = m_pending.find(key);
        if (it == m_pending.end()) {
            m_pending.insert(key, std::move(job));
        } else {
            replaced = std::exchange(*it, std::move(job));
            m_order.removeOne(key);
        }
        m_order.append(key);
    }
    m_wake.notify_one();
    // `replaced` lets go of its copy here, outside the lock.
}

void StoreWriter::flush()
{
    {
        std::unique_lock locker(m_lock);
        m_idle.wait(locker, [this] { return !m_writing && (m_holds > 0 || m_order.isEmpty()); });
    }
    reportFailures();
}

StoreWriterHold StoreWriter::hold()
{
    flush();
    std::lock_guard locker(m_lock);
    ++m_holds;
    return StoreWriterHold(this);
}

void StoreWriter::release()
{
    {
        std::lock_guard locker(m_lock);
        --m_holds;
    }
    m_wake.notify_one();
}

void StoreWriter::discardQueued()
{
    QHash<QString, Pending> dropped;
    std::lock_guard locker(m_lock);
    m_order.clear();
    dropped.swap(m_pending);
}

void StoreWriter::run()
{
    std::unique_lock locker(m_lock);
    for (;;) {
        m_wake.wait(locker, [this] { return m_stopping || (m_holds == 0 && !m_order.isEmpty()); });
        if (m_holds > 0 || m_order.isEmpty())
            return; // stopping, and nothing left that may be written
        const QString path = m_order.takeFirst();
        Pending job = m_pending.take(path);
        m_writing = true;
        locker.unlock();

        auto written = job.work();
        job.work = {}; // the snapshot goes with the work done

        locker.lock();
        m_writing = false;
        if (!written) {
            m_failures.append({path, job.label, written.error(), std::move(job.report)});
            QMetaObject::invokeMethod(this, &StoreWriter::reportFailures, Qt::QueuedConnection);
        }
        m_idle.notify_all();
        if (!m_order.isEmpty() || m_stopping)
            continue;
        // A save frees the pieces it encoded and the history copy it worked from, and the change
        // before it often a copy of the whole history; the allocator keeps such pages for good
        // unless asked. Asked once the saves have paused for a second, so a burst of copies pays once.
        if (!m_wake.wait_for(locker, std::chrono::seconds(1), [this] { return m_stopping || !m_order.isEmpty(); }))
            MemoryReturn::soon();
    }
}

void StoreWriter::reportFailures()
{
    QList<Failure> failures;
    {
        std::lock_guard locker(m_lock);
        failures.swap(m_failures);
    }
    for (const Failure& failure : std::as_const(failures)) {
        if (failure.report)
            failure.report(failure.error);
        else
            StoreFile::reportSaveFailure(failure.label, failure.error);
        emit saveFailed(failure.path);
    }
}

StoreWriterHold& StoreWriterHold::operator=(StoreWriterHold&& other) noexcept
{
    if (this != &other) {
        release();
        m_writer = std::exchange(other.m_writer, nullptr);
    }
    return *this;
}

void StoreWriterHold::discardQueued()
{
    if (m_writer)
        m_writer->discardQueued();
}

void StoreWriterHold::release()
{
    if (auto* writer = std::exchange(m_writer, nullptr).data())
        writer->release();
}

} // namespace gloamer
