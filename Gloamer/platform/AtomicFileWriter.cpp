#include "platform/AtomicFileWriter.h"

#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gloamer {

namespace {

// What mkostemp puts in place of "XXXXXX".
bool isTemplateLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

std::optional<QString> AtomicFileWriter::temporaryTarget(QStringView name)
{
    constexpr qsizetype suffix = 7; // "." and the six letters of the template
    if (name.size() < 1 + 1 + suffix || name.front() != u'.' || name.at(name.size() - suffix) != u'.')
        return std::nullopt;
    const QStringView letters = name.last(suffix - 1);
    if (!std::all_of(letters.begin(), letters.end(), isTemplateLetter))
        return std::nullopt;
    return name.sliced(1, name.size() - 1 - suffix).toString();
}

int AtomicFileWriter::removeLeftovers(const QString& folder, const std::function<bool(QStringView)>& isOurs)
{
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    DIR* listing = ::fdopendir(folderFd);
    if (!listing) {
        ::close(folderFd);
        return 0;
    }
    const uid_t me = ::geteuid();
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        const auto target = temporaryTarget(name);
        if (!target || !isOurs(*target))
            continue;
        struct stat st;
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != me)
            continue;
        if (::unlinkat(folderFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(listing); // closes folderFd too
    return removed;
}

std::expected<void, QString> AtomicFileWriter::write(const QString& path, const QByteArray& bytes, int mode)
{
    AtomicFile file(path, mode);
    file.append(bytes);
    return file.commit();
}

} // namespace gloamer
