#include "stores/ClipRecordCache.h"

#include <sys/stat.h>

namespace gloamer {

ClipRecordCache::Stamp ClipRecordCache::stampOf(int fd, bool* ok)
{
    struct stat st;
    *ok = ::fstat(fd, &st) == 0;
    if (!*ok)
        return {};
    return Stamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
        qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

ClipRecordCache::Contents ClipRecordCache::take()
{
    std::lock_guard locker(m_lock);
    Contents contents{std::move(m_file), std::move(m_records)};
    m_file = FileHandle();
    m_records = Records();
    if (!contents.file)
        return {};
    bool ok = false;
    if (stampOf(contents.file.get(), &ok) != m_stamp || !ok)
        return {};
    return contents;
}

void ClipRecordCache::keep(FileHandle file, Records records)
{
    bool ok = false;
    const Stamp stamp = file ? stampOf(file.get(), &ok) : Stamp{};
    std::lock_guard locker(m_lock);
    if (!ok) {
        m_file = FileHandle();
        m_records = Records();
        return;
    }
    m_file = std::move(file);
    m_stamp = stamp;
    m_records = std::move(records);
}

qsizetype ClipRecordCache::size() const
{
    std::lock_guard locker(m_lock);
    return m_records.size();
}

} // namespace gloamer
