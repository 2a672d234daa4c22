#include "stores/SetAsideFiles.h"

#include "platform/FileHandle.h"

#include <QByteArray>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

namespace gloamer::SetAsideFiles {

namespace {

// The candidates as the bytes a store file holds them in, by their last four bytes (".png"), so that a
// file is searched once for each ending and each hit is looked up at the lengths the candidates have.
class Needles {
public:
    explicit Needles(const QStringList& candidates)
    {
        for (const QString& name : candidates) {
            const QByteArray bytes = name.toUtf8();
            if (bytes.size() < 5)
                continue;
            Ending& ending = m_endings[bytes.right(4)];
            ending.names.insert(bytes, name);
            if (!ending.lengths.contains(bytes.size()))
                ending.lengths.append(bytes.size());
            m_longest = std::max(m_longest, bytes.size());
        }
    }
    bool isEmpty() const { return m_endings.isEmpty(); }
    qsizetype longest() const { return m_longest; }

    // Adds to `found` every candidate ending in `bytes` at an ending found from `from` on (earlier
    // bytes are context for the names).
    void search(std::string_view bytes, std::size_t from, QSet<QString>& found) const
    {
        for (auto it = m_endings.cbegin(); it != m_endings.cend(); ++it) {
            const std::string_view tail(it.key().constData(), std::size_t(it.key().size()));
            const std::boyer_moore_horspool_searcher searcher(tail.begin(), tail.end());
            auto at = bytes.begin() + std::ptrdiff_t(from);
            for (;;) {
                const auto hit = std::search(at, bytes.end(), searcher);
                if (hit == bytes.end())
                    break;
                const std::size_t end = std::size_t(hit - bytes.begin()) + tail.size();
                for (const qsizetype length : it->lengths) {
                    if (std::size_t(length) > end)
                        continue;
                    const auto name = it->names.constFind(
                        QByteArray::fromRawData(bytes.data() + end - std::size_t(length), length));
                    if (name != it->names.cend())
                        found.insert(*name);
                }
                at = hit + 1;
            }
        }
    }

private:
    struct Ending {
        QHash<QByteArray, QString> names;
        QList<qsizetype> lengths;
    };
    QHash<QByteArray, Ending> m_endings;
    qsizetype m_longest = 0;
};

// After a failed open or stat of `name` (errno set): whether it is gone meanwhile and so names nothing.
// A link whose target is away (a disk not mounted) is still there, and may name anything.
bool goneMeanwhile(int folder, const char* name)
{
    struct stat link;
    return errno == ENOENT && ::fstatat(folder, name, &link, AT_SYMLINK_NOFOLLOW) != 0;
}

// Reads `name` in the folder `folder` piece by piece when it is (or links to) a regular file; false when
// it could not be read through. A link is followed, as the stores follow theirs: a history kept on
// another disk is set aside as the link. What is not a regular file (a pipe, a device) is never read.
bool searchFile(int folder, const char* name, const Needles& needles, QSet<QString>& found)
{
    FileHandle file(::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file)
        return goneMeanwhile(folder, name);
    struct stat info;
    if (::fstat(file.get(), &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode))
        return true;
    // Each piece begins with the end of the one before, so that a name cut by the piece's edge is found.
    constexpr std::size_t piece = 1 << 20;
    const std::size_t overlap = std::size_t(needles.longest());
    QByteArray buffer(qsizetype(piece + overlap), Qt::Uninitialized);
    std::size_t kept = 0;
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data() + kept, piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        const std::size_t size = kept + std::size_t(got);
        // An ending lying wholly in the kept bytes was searched with the piece before.
        const std::size_t from = kept >= 3 ? kept - 3 : 0;
        needles.search(std::string_view(buffer.constData(), size), from, found);
        kept = std::min(size, overlap);
        std::memmove(buffer.data(), buffer.constData() + size - kept, kept);
    }
}

// Calls `each` for every entry of `folder` that is neither hidden nor "." or ".."; false when the folder
// could not be listed through.
bool forEachEntry(int folder, const std::function<void(const char*)>& each)
{
    const int copy = ::dup(folder);
    if (copy < 0)
        return false;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] != '.')
            each(entry->d_name);
        errno = 0;
    }
    const bool whole = errno == 0;
    ::closedir(listing);
    return whole;
}

} // namespace

std::optional<QSet<QString>> namedIn(
    const QString& dataFolder, const QStringList& storeFiles, const QStringList& candidates)
{
    QSet<QString> found;
    const Needles needles(candidates);
    if (needles.isEmpty())
        return found;
    // The data folder may itself be a link (to another disk): it is followed.
    FileHandle folder(::open(QFile::encodeName(dataFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return std::nullopt;
    bool whole = true;
    whole &= forEachEntry(folder.get(), [&](const char* entry) {
        const QString name = QFile::decodeName(entry);
        const bool setAside = std::any_of(storeFiles.cbegin(), storeFiles.cend(),
            [&](const QString& store) { return name.size() > store.size() + 1 && name.startsWith(store + u'.'); });
        if (!setAside)
            return;
        struct stat info;
        if (::fstatat(folder.get(), entry, &info, 0) != 0) {
            whole &= goneMeanwhile(folder.get(), entry);
            return;
        }
        if (S_ISREG(info.st_mode)) {
            whole &= searchFile(folder.get(), entry, needles, found);
        } else if (S_ISDIR(info.st_mode)) {
            FileHandle inner(::openat(folder.get(), entry, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!inner) {
                whole = false;
                return;
            }
            whole &= forEachEntry(
                inner.get(), [&](const char* file) { whole &= searchFile(inner.get(), file, needles, found); });
        }
    });
    if (!whole)
        return std::nullopt;
    return found;
}

} // namespace gloamer::SetAsideFiles
