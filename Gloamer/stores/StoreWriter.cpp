#include "stores/StoreWriter.h"

#include <pthread.h>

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
    Pending replaced;
    {
        std::lock_guard locker(m_lock);
        auto it = m_pending.find(path);
        if (it == m_pending.end()) {
            m_order.append(path);
            m_pending.insert(path, Pending{label, std::move(encode)});
        } else {
            replaced = std::exchange(*it, Pending{label, std::move(encode)});
        }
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

        auto written = StoreFile::replace(job.encode(), path);
        job.encode = {}; // the snapshot goes with the work done

        locker.lock();
        m_writing = false;
        if (!written) {
            m_failures.append({path, job.label, written.error()});
            QMetaObject::invokeMethod(this, &StoreWriter::reportFailures, Qt::QueuedConnection);
        }
        m_idle.notify_all();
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
