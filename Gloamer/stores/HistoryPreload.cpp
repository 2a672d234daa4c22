#include "stores/HistoryPreload.h"

#include "core/StoreFile.h"
#include "stores/HistoryTexts.h"
#include "platform/RegularFile.h"

#include <QFile>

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
    // Anything but a regular file is left to the store's own load, which sets it aside.
    auto opened = RegularFile::open(m_path);
    if (!opened || opened->info.st_size <= 0)
        return;
    const struct stat st = opened->info;
    QByteArray bytes = StoreFile::readBuffer(qsizetype(st.st_size));
    const qsizetype filled = RegularFile::fill(opened->file.get(), bytes).value_or(-1);
    opened->file = FileHandle();
    // A file that changed while it was read is left to the store's own load.
    if (filled != bytes.size() || m_abandoned)
        return;
    // A file that does not decode is answered too, so that it is not read and parsed a second time.
    const RecordCodec::TextSource texts{HistoryTexts::folderOf(m_path), &m_textFiles};
    m_result = RecordCodec::decodeClips(std::move(bytes), &texts);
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

std::optional<HistoryPreload::Result> HistoryPreload::take(RecordCodec::TextFiles* textFiles)
{
    start();
    if (m_thread.joinable())
        m_thread.join();
    auto result = std::exchange(m_result, std::nullopt);
    struct stat now;
    if (!result || ::stat(QFile::encodeName(m_path).constData(), &now) != 0 || !sameFile(now, m_read))
        return std::nullopt;
    if (textFiles)
        *textFiles = std::exchange(m_textFiles, {});
    return result;
}

} // namespace gloamer
