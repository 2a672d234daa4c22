#include "stores/HistoryPreload.h"

#include "core/StoreFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace gloamer {

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

HistoryPreload::HistoryPreload(QString path, Start start) : m_path(std::move(path))
{
    if (start == Start::now)
        this->start();
}

void HistoryPreload::start()
{
    if (m_thread.joinable() || m_finished.load(std::memory_order_acquire))
        return;
    m_thread = std::thread([this] {
        run();
        const std::lock_guard lock(m_handlerLock);
        m_finished.store(true, std::memory_order_release);
        if (m_finishedHandler)
            std::exchange(m_finishedHandler, nullptr)();
    });
    ::pthread_setname_np(m_thread.native_handle(), "history preload");
}

HistoryPreload::~HistoryPreload()
{
    m_abandoned = true;
    if (m_thread.joinable())
        m_thread.join();
}

void HistoryPreload::run()
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return;
    }
    QByteArray bytes = StoreFile::readBuffer(qsizetype(st.st_size));
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += n;
    }
    ::close(fd);
    // A file that changed while it was read is left to the store's own load.
    if (filled != bytes.size() || m_abandoned)
        return;
    // A file that does not decode is answered too, so that it is not read and parsed a second time.
    m_result = RecordCodec::decodeClips(std::move(bytes));
    m_read = st;
}

void HistoryPreload::setFinishedHandler(std::function<void()> handler)
{
    const std::lock_guard lock(m_handlerLock);
    if (handler && m_finished.load(std::memory_order_acquire)) {
        m_finishedHandler = nullptr;
        handler();
        return;
    }
    m_finishedHandler = std::move(handler);
}

std::optional<HistoryPreload::Result> HistoryPreload::take()
{
    start();
    if (m_thread.joinable())
        m_thread.join();
    auto result = std::exchange(m_result, std::nullopt);
    struct stat now;
    if (!result || ::stat(QFile::encodeName(m_path).constData(), &now) != 0 || !sameFile(now, m_read))
        return std::nullopt;
    return result;
}

} // namespace gloamer
