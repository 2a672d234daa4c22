#include "stores/HistoryTexts.h"

#include "core/AppPaths.h"
#include "core/DebugLog.h"
#include "platform/AtomicFile.h"
#include "platform/FileHandle.h"
#include "platform/TextUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gloamer {

namespace {

const QString category = QStringLiteral("store");

// Where the text trimmed of white space and line breaks at both ends begins, and its length, counted as
// the classifier counts them (UTF-16 units; a Latin-1 text has one per character).
std::pair<qsizetype, qsizetype> trimmedSpan(const ClipText& text)
{
    if (!text.isLatin1()) {
        const QStringView whole = text.utf16();
        const QStringView trimmed = TextUtil::trimmedWhitespaceAndNewlines(whole);
        return {trimmed.isEmpty() ? 0 : trimmed.data() - whole.data(), trimmed.size()};
    }
    const QLatin1StringView whole = text.latin1();
    qsizetype begin = 0;
    qsizetype end = whole.size();
    while (begin < end && TextUtil::isWhitespaceOrNewline(char32_t(uchar(whole[begin].toLatin1()))))
        ++begin;
    while (end > begin && TextUtil::isWhitespaceOrNewline(char32_t(uchar(whole[end - 1].toLatin1()))))
        --end;
    return {end > begin ? begin : 0, end - begin};
}

const void* dataOf(const ClipText& text)
{
    return text.isLatin1() ? static_cast<const void*>(text.latin1().data())
                           : static_cast<const void*>(text.utf16().data());
}

// Two values of one text: the very same memory, or an equal copy (looked at only when needed).
bool sameText(const ClipText& a, const ClipText& b)
{
    return a.size() == b.size() && (dataOf(a) == dataOf(b) || a == b);
}

void syncFolder(const QString& path)
{
    FileHandle folder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        ::fsync(folder.get());
}

} // namespace

HistoryTexts::HistoryTexts(QString folder) : m_folder(std::move(folder)) { }

QString HistoryTexts::folderOf(const QString& historyPath)
{
    return QFileInfo(historyPath).absolutePath() + QStringLiteral("/texts");
}

std::optional<QString> HistoryTexts::path(const QString& name) const
{
    const bool plain = name.size() > 4 && name.endsWith(QStringLiteral(".txt")) && !name.startsWith(u'.')
        && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
    if (!plain)
        return std::nullopt;
    return m_folder + u'/' + name;
}

bool HistoryTexts::isKeptApart(const ClipItem& clip)
{
    if (clip.content.size() < minimumSize || clip.renderType == RenderType::image)
        return false;
    const auto [begin, length] = trimmedSpan(clip.content);
    if (clip.displayValue.size() != length)
        return false;
    if (length == 0)
        return true;
    const qsizetype unit = clip.content.isLatin1() ? 1 : 2;
    if (clip.displayValue.isLatin1() == clip.content.isLatin1()
        && dataOf(clip.displayValue) == static_cast<const char*>(dataOf(clip.content)) + begin * unit)
        return true;
    return clip.displayValue == ClipText::part(clip.content, begin, length);
}

ClipText HistoryTexts::displayValueOf(const ClipText& content)
{
    const auto [begin, length] = trimmedSpan(content);
    if (length == 0)
        return ClipText();
    return ClipText::part(content, begin, length);
}

bool HistoryTexts::write(const QString& name, const ClipText& content) const
{
    const QString target = m_folder + u'/' + name;
    if (!QFileInfo::exists(m_folder)) {
        AppPaths::makePrivateDirectory(QFileInfo(m_folder).absolutePath());
        AppPaths::makePrivateDirectory(m_folder);
        // The history naming the file is synced next: the folder holding it must outlast a power cut too.
        syncFolder(QFileInfo(m_folder).absolutePath());
    }
    AtomicFile file(target, 0600);
    // A piece at a time, so that a large text is never held twice.
    constexpr qsizetype piece = 1 << 20;
    for (qsizetype at = 0; at < content.size() && file.status();) {
        qsizetype end = std::min(content.size(), at + piece);
        if (content.isLatin1()) {
            file.append(QString::fromLatin1(content.latin1().sliced(at, end - at)).toUtf8());
        } else {
            // A pair of surrogates is never cut in two.
            if (end < content.size() && content.utf16()[end - 1].isHighSurrogate())
                --end;
            file.append(content.utf16().sliced(at, end - at).toUtf8());
        }
        at = end;
    }
    auto committed = file.status() ? file.commit() : file.status();
    if (!committed) {
        DebugLog::shared().error(category,
            QStringLiteral("%1: %2 NOT written (%3) - the text stays in the history file")
                .arg(label, name, committed.error()));
        return false;
    }
    return true;
}

QHash<QUuid, QString> HistoryTexts::filesFor(
    const QList<ClipItem>& clips, const std::function<bool(const ClipItem&)>& include)
{
    std::lock_guard locker(m_lock);
    QHash<QUuid, QString> named;
    // What this save's clips hold; a text that could not be written is remembered too, so that its
    // record keeps one form for as long as the text stays.
    QHash<QUuid, Entry> entries;
    for (const ClipItem& clip : clips) {
        if (clip.content.size() < minimumSize || (include && !include(clip)))
            continue;
        const auto known = m_entries.constFind(clip.id);
        if (known != m_entries.cend() && sameText(known->content, clip.content)
            && sameText(known->displayValue, clip.displayValue)) {
            // The clip's own values are kept, not the ones the file was written from: an equal copy
            // of the text (the same text copied again) must not keep the earlier one in memory.
            entries.insert(clip.id, Entry{clip.content, clip.displayValue, known->name});
            if (!known->name.isEmpty())
                named.insert(clip.id, known->name);
            continue;
        }
        if (!isKeptApart(clip))
            continue;
        const QString name = uuidText(QUuid::createUuid()) + QStringLiteral(".txt");
        m_known.insert(name);
        const bool written = write(name, clip.content);
        entries.insert(clip.id, Entry{clip.content, clip.displayValue, written ? name : QString()});
        if (written) {
            m_owned.insert(name);
            named.insert(clip.id, name);
        }
    }
    // The files of texts gone from the history stay owned until a history that no longer names them
    // is in place.
    m_entries.swap(entries);
    return named;
}

void HistoryTexts::keepOnly(const QHash<QUuid, QString>& named)
{
    std::lock_guard locker(m_lock);
    QSet<QString> stillNamed;
    for (const QString& name : named)
        stillNamed.insert(name);
    for (auto it = m_owned.begin(); it != m_owned.end();) {
        if (stillNamed.contains(*it)) {
            ++it;
            continue;
        }
        if (const auto file = path(*it))
            QFile::remove(*file);
        it = m_owned.erase(it);
    }
}

void HistoryTexts::adopt(const QList<ClipItem>& clips, const QHash<QUuid, QString>& files)
{
    std::lock_guard locker(m_lock);
    m_entries.clear();
    m_owned.clear();
    for (const ClipItem& clip : clips) {
        const auto file = files.constFind(clip.id);
        if (file == files.cend())
            continue;
        m_entries.insert(clip.id, Entry{clip.content, clip.displayValue, *file});
        m_owned.insert(*file);
        m_known.insert(*file);
    }
}

bool HistoryTexts::isKnown(const QString& name) const
{
    std::lock_guard locker(m_lock);
    return m_known.contains(name);
}

QStringList HistoryTexts::ownFiles() const
{
    // O_NOFOLLOW: a link in place of the folder is not listed, so nothing is deleted through it.
    FileHandle folder(::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return {};
    const int copy = ::dup(folder.get());
    if (copy < 0)
        return {};
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return {};
    }
    QStringList names;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!path(name))
            continue;
        struct stat info;
        if (::fstatat(folder.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            names << name;
    }
    ::closedir(listing);
    return names;
}

void HistoryTexts::removeUnknown(const QString& name)
{
    std::lock_guard locker(m_lock);
    if (m_known.contains(name))
        return;
    if (const auto file = path(name))
        QFile::remove(*file);
}

} // namespace gloamer
