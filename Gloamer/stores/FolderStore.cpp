#include "stores/FolderStore.h"

#include "core/DebugLog.h"
#include "core/StoreFile.h"
#include "stores/RecordCodec.h"
#include "stores/StoreWriter.h"
#include "platform/AtomicFileWriter.h"
#include "platform/RegularFile.h"
#include "platform/Scheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <climits>

namespace gloamer {

namespace {
const QString logCategory = QStringLiteral("folders");

bool exactlyEqual(const ClipText& scored, const ClipText& current)
{
    return scored == current;
}
} // namespace

FolderStore::FolderStore(QString savePath, Scheduler& scheduler, StoreWriter& writer, QObject* parent)
    : QObject(parent), m_savePath(std::move(savePath)), m_scheduler(scheduler), m_writer(writer)
{
    connect(&m_writer, &StoreWriter::saveFailed, this, [this](const QString& path) {
        if (path == m_savePath)
            emit saveFailed();
    });
    load();
}

FolderStore::~FolderStore() = default;

template <typename F> void FolderStore::change(F&& mutate)
{
    emit foldersAboutToChange();
    mutate(m_folders);
    emit foldersChanged();
}

void FolderStore::load()
{
    if (auto folders = RecordCodec::readStoreFile(m_savePath, label, &RecordCodec::decodeFolders, &m_lostAtLoad))
        change([&](QList<Folder>& list) { list = std::move(*folders); });
}

void FolderStore::save()
{
    m_writer.save(m_savePath, label, [folders = m_folders] { return RecordCodec::encodeFolders(folders); });
}

void FolderStore::reload()
{
    m_writer.flush(); // the file must hold the folders before it is read back
    ++m_reloadEpoch;
    change([](QList<Folder>& list) { list.clear(); });
    load();
}

Folder FolderStore::add(const QString& name, const QString& colorHex)
{
    Folder folder;
    folder.id = QUuid::createUuid();
    folder.name = name;
    folder.colorHex = colorHex;
    change([&](QList<Folder>& list) { list.append(folder); });
    save();
    return folder;
}

void FolderStore::addItem(const ClipItem& clip, const QUuid& folderID)
{
    // Checked first so that filing into a folder that does not exist leaves memory and file alike.
    const auto target
        = std::find_if(m_folders.cbegin(), m_folders.cend(), [&](const Folder& f) { return f.id == folderID; });
    if (target == m_folders.cend())
        return;
    const qsizetype targetIndex = target - m_folders.cbegin();
    change([&](QList<Folder>& list) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].id != folderID)
                list[i].items.removeIf([&](const ClipItem& c) { return c.id == clip.id; });
        }
        QList<ClipItem>& items = list[targetIndex].items;
        const auto existing
            = std::find_if(items.begin(), items.end(), [&](const ClipItem& c) { return c.id == clip.id; });
        if (existing != items.end())
            *existing = clip;
        else
            items.append(clip);
    });
    save();
}

std::optional<Folder> FolderStore::folder(const QUuid& clipID) const
{
    for (const Folder& f : m_folders) {
        for (const ClipItem& c : f.items) {
            if (c.id == clipID)
                return f;
        }
    }
    return std::nullopt;
}

bool FolderStore::holdsImage(const QString& fileName) const
{
    for (const Folder& f : m_folders) {
        for (const ClipItem& c : f.items) {
            if (c.imageFileName && *c.imageFileName == fileName)
                return true;
        }
    }
    return false;
}

void FolderStore::removeItem(const QUuid& clipID, const QUuid& folderID)
{
    const auto target
        = std::find_if(m_folders.cbegin(), m_folders.cend(), [&](const Folder& f) { return f.id == folderID; });
    if (target == m_folders.cend())
        return;
    const qsizetype index = target - m_folders.cbegin();
    change([&](QList<Folder>& list) { list[index].items.removeIf([&](const ClipItem& c) { return c.id == clipID; }); });
    save();
}

void FolderStore::remove(const QUuid& folderID)
{
    change([&](QList<Folder>& list) { list.removeIf([&](const Folder& f) { return f.id == folderID; }); });
    save();
}

void FolderStore::rename(const QUuid& folderID, const QString& name)
{
    if (name.isEmpty())
        return;
    const auto target
        = std::find_if(m_folders.cbegin(), m_folders.cend(), [&](const Folder& f) { return f.id == folderID; });
    if (target == m_folders.cend() || target->name == name)
        return;
    const qsizetype index = target - m_folders.cbegin();
    change([&](QList<Folder>& list) { list[index].name = name; });
    save();
}

void FolderStore::setOrder(const QList<QUuid>& folderIDs)
{
    QHash<QUuid, int> rank;
    for (int i = 0; i < folderIDs.size(); ++i) {
        if (!rank.contains(folderIDs.at(i)))
            rank.insert(folderIDs.at(i), i);
    }
    QList<Folder> sorted = m_folders;
    std::stable_sort(sorted.begin(), sorted.end(),
        [&](const Folder& a, const Folder& b) { return rank.value(a.id, INT_MAX) < rank.value(b.id, INT_MAX); });
    bool same = true;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        if (sorted.at(i).id != m_folders.at(i).id) {
            same = false;
            break;
        }
    }
    if (same)
        return;
    change([&](QList<Folder>& list) { list = std::move(sorted); });
    save();
}

bool FolderStore::updateItemEverywhere(const QUuid& clipID, const std::function<void(ClipItem&)>& edit)
{
    QList<std::pair<qsizetype, qsizetype>> hits;
    for (qsizetype f = 0; f < m_folders.size(); ++f) {
        const QList<ClipItem>& items = m_folders.at(f).items;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items.at(i).id == clipID) {
                hits.append({f, i});
                break;
            }
        }
    }
    if (hits.isEmpty())
        return false;
    change([&](QList<Folder>& list) {
        for (const auto& [f, i] : hits)
            edit(list[f].items[i]);
    });
    save();
    return true;
}

void FolderStore::applySecretVerdicts(
    const QHash<QUuid, SecretVerdict>& verdicts, const QHash<QUuid, ClipText>& scoredContent)
{
    if (verdicts.isEmpty())
        return;
    QList<Folder> copy = m_folders;
    bool changed = false;
    for (Folder& folder : copy) {
        for (ClipItem& clip : folder.items)
            changed |= SecretRescoring::takeScoredVerdict(clip, verdicts, scoredContent, &exactlyEqual);
    }
    if (!changed)
        return;
    change([&](QList<Folder>& list) { list = std::move(copy); });
    save();
}

RescoreJob FolderStore::refreshSecretVerdicts(const NotSecretSnapshot& notSecret)
{
    QList<ClipItem> collected;
    for (const Folder& folder : m_folders) {
        for (const ClipItem& clip : folder.items) {
            if (SecretRescoring::needsScoring(clip))
                collected.append(clip);
        }
    }
    if (collected.isEmpty())
        return {};
    const int epoch = m_reloadEpoch;
    QPointer<FolderStore> self(this);
    return RescoreJob::start(std::move(collected), notSecret, m_scheduler, this, [self, epoch](RescoreResult result) {
        if (!self || self->m_reloadEpoch != epoch)
            return;
        self->applySecretVerdicts(result.verdicts, result.scoredContent);
    });
}

void FolderStore::migrateLegacyItems(const std::function<std::optional<ClipItem>(const QUuid&)>& resolve)
{
    const bool anyLegacy
        = std::any_of(m_folders.cbegin(), m_folders.cend(), [](const Folder& f) { return !f.legacyItemIDs.isEmpty(); });
    if (!anyLegacy)
        return;

    const QString backupPath = QFileInfo(m_savePath).dir().filePath(backupFileName);
    if (!QFileInfo::exists(backupPath)) {
        m_writer.flush(); // the backup is taken of the file as the folders last left it
        const auto raw = RegularFile::read(m_savePath);
        if (!raw) {
            DebugLog::shared().error(logCategory,
                QStringLiteral("skipping folder-format migration: could not read folders.json "
                               "to back it up"));
            return;
        }
        const auto written = AtomicFileWriter::write(backupPath, *raw, 0600);
        if (!written) {
            DebugLog::shared().error(logCategory,
                QStringLiteral("skipping folder-format migration: backup write failed (%1) - "
                               "will retry next launch")
                    .arg(written.error()));
            return;
        }
    }

    QList<Folder> copy = m_folders;
    bool converted = false;
    for (Folder& folder : copy) {
        if (folder.legacyItemIDs.isEmpty())
            continue;
        QList<ClipItem> resolved;
        for (const QUuid& id : std::as_const(folder.legacyItemIDs)) {
            if (auto clip = resolve(id))
                resolved.append(std::move(*clip));
        }
        if (resolved.isEmpty())
            continue;
        for (ClipItem& clip : resolved) {
            const bool held = std::any_of(
                folder.items.cbegin(), folder.items.cend(), [&](const ClipItem& c) { return c.id == clip.id; });
            if (!held)
                folder.items.append(clip);
        }
        const qsizetype total = folder.legacyItemIDs.size();
        if (resolved.size() < total) {
            DebugLog::shared().warn(logCategory,
                QStringLiteral("migrated %1/%2 clips in folder '%3'; %4 id(s) no longer resolve to a history clip "
                               "(original ids kept in folders.json.pre-v2.bak)")
                    // One multi-argument call: a name holding "%4" must not be substituted again.
                    .arg(QString::number(resolved.size()), QString::number(total), folder.name,
                        QString::number(total - resolved.size())));
        }
        folder.legacyItemIDs.clear();
        converted = true;
    }
    if (!converted)
        return;
    change([&](QList<Folder>& list) { list = std::move(copy); });
    save();
}

} // namespace gloamer
