#include "stores/StoreWriter.h"

#include <pthread.h>

namespace gloamer {

StoreWriter::StoreWriter(QObject *parent) : QObject(parent)
{
    thread_ = std::thread([this] { run(); });
    ::pthread_setname_np(thread_.native_handle(), "store writer");
}

StoreWriter::~StoreWriter()
{
    flush();
    {
        std::lock_guard locker(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void StoreWriter::save(const QString &path, const QString &label, Encode encode)
{
    Pending replaced;
    {
        std::lock_guard locker(lock_);
        auto it = pending_.find(path);
        if (it == pending_.end()) {
            order_.append(path);
            pending_.insert(path, Pending{label, std::move(encode)});
        } else {
            replaced = std::exchange(*it, Pending{label, std::move(encode)});
        }
    }
    wake_.notify_one();
    // `replaced` lets go of its copy here, outside the lock.
}

void StoreWriter::flush()
{
    {
        std::unique_lock locker(lock_);
        idle_.wait(locker, [this] { return !writing_ && (holds_ > 0 || order_.isEmpty()); });
    }
    reportFailures();
}

StoreWriterHold StoreWriter::hold()
{
    flush();
    std::lock_guard locker(lock_);
    ++holds_;
    return StoreWriterHold(this);
}

void StoreWriter::release()
{
    {
        std::lock_guard locker(lock_);
        --holds_;
    }
    wake_.notify_one();
}

void StoreWriter::discardQueued()
{
    QHash<QString, Pending> dropped;
    std::lock_guard locker(lock_);
    order_.clear();
    dropped.swap(pending_);
}

void StoreWriter::run()
{
    std::unique_lock locker(lock_);
    for (;;) {
        wake_.wait(locker, [this] { return stopping_ || (holds_ == 0 && !order_.isEmpty()); });
        if (holds_ > 0 || order_.isEmpty())
            return;  // stopping, and nothing left that may be written
        const QString path = order_.takeFirst();
        Pending job = pending_.take(path);
        writing_ = true;
        locker.unlock();

        auto written = StoreFile::replace(job.encode(), path);
        job.encode = {};  // the snapshot goes with the work done

        locker.lock();
        writing_ = false;
        if (!written) {
            failures_.append({path, job.label, written.error()});
            QMetaObject::invokeMethod(this, &StoreWriter::reportFailures, Qt::QueuedConnection);
        }
        idle_.notify_all();
    }
}

void StoreWriter::reportFailures()
{
    QList<Failure> failures;
    {
        std::lock_guard locker(lock_);
        failures.swap(failures_);
    }
    for (const Failure &failure : std::as_const(failures)) {
        StoreFile::reportSaveFailure(failure.label, failure.error);
        emit saveFailed(failure.path);
    }
}

StoreWriterHold &StoreWriterHold::operator=(StoreWriterHold &&other) noexcept
{
    if (this != &other) {
        release();
        writer_ = std::exchange(other.writer_, nullptr);
    }
    return *this;
}

void StoreWriterHold::discardQueued()
{
    if (writer_)
        writer_->discardQueued();
}

void StoreWriterHold::release()
{
    if (auto *writer = std::exchange(writer_, nullptr).data())
        writer->release();
}

}  // namespace gloamer
