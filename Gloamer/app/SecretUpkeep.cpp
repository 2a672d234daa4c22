#include "app/SecretUpkeep.h"

#include "stores/ClipStore.h"
#include "stores/FolderStore.h"
#include "stores/SecretChoiceStore.h"
#include "platform/TextUtil.h"

#include <QRegularExpression>

#include <algorithm>

namespace gloamer {

namespace {

bool isEmailAddress(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[A-Z0-9._%+\-]+@[A-Z0-9.\-]+\.[A-Z]{2,}$)"), QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

} // namespace

QString SecretUpkeep::normalForm(QStringView value)
{
    QString trimmed = TextUtil::trimmingWhitespaceAndNewlines(value);
    if (isEmailAddress(trimmed))
        return TextUtil::lowercased(trimmed);
    // A secret marked as typed ("é") must also hold when pasted decomposed ("e" + U+0301).
    return TextUtil::normalizedNFC(trimmed);
}

SecretUpkeep::ValueSets SecretUpkeep::secretValueSets(const QList<const QList<ClipItem>*>& clipLists)
{
    ValueSets sets;
    for (const QList<ClipItem>* clips : clipLists) {
        for (const ClipItem& clip : *clips) {
            bool masked = false;
            bool marked = false;
            if (!clip.secret) {
                masked = clip.renderType == RenderType::key;
            } else if (!clip.secret->choice) {
                masked = clip.secret->score >= kMaskedScore;
            } else if (*clip.secret->choice == SecretChoice::secret) {
                masked = true;
                marked = true;
            }
            if (!masked && !marked)
                continue;
            const QString value = normalForm(clip.content.toString());
            sets.longest = std::max(sets.longest, value.size());
            if (masked)
                sets.masked.insert(value);
            if (marked)
                sets.marked.insert(value);
        }
    }
    return sets;
}

SecretUpkeep::SecretUpkeep(ClipStore& store, FolderStore& folders, SecretChoiceStore& choices, QObject* parent)
    : QObject(parent), m_store(store), m_folders(folders), m_choices(choices)
{
}

SecretUpkeep::~SecretUpkeep()
{
    stopWatching();
    // A re-scoring still at work when the program ends would read the secret model's tables while the
    // process's exit frees them: it is stopped, and waited for (it stops between two clips).
    m_historyJob.cancel();
    m_folderJob.cancel();
    RescoreJob::waitForWorkers();
}

void SecretUpkeep::watchSecretValues()
{
    stopWatching();
    m_watching = true;
    m_connections << connect(&m_store, &ClipStore::itemsChanged, this, &SecretUpkeep::recompute);
    m_connections << connect(&m_folders, &FolderStore::foldersChanged, this, &SecretUpkeep::recompute);
    recompute();
}

void SecretUpkeep::stopWatching()
{
    for (const auto& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_watching = false;
}

void SecretUpkeep::recompute()
{
    QList<const QList<ClipItem>*> lists{&m_store.items()};
    for (const Folder& folder : m_folders.folders())
        lists << &folder.items;
    ValueSets sets = secretValueSets(lists);
    if (sets == m_sets)
        return;
    m_sets = std::move(sets);
    emit secretValuesChanged();
}

bool SecretUpkeep::isMaskedValue(QStringView value) const
{
    m_store.ensureLoaded();
    return holds(m_sets.masked, value);
}

bool SecretUpkeep::isMarkedSecretValue(QStringView value) const
{
    m_store.ensureLoaded();
    return holds(m_sets.marked, value);
}

bool SecretUpkeep::holds(const QSet<QString>& set, QStringView value) const
{
    if (set.isEmpty())
        return false;
    // Past trimming, the normal form is at least a quarter of the text: composing joins at most four
    // units into one, and lower-casing shortens nothing.
    if (TextUtil::trimmedWhitespaceAndNewlines(value).size() > 4 * m_sets.longest + 8)
        return false;
    return set.contains(normalForm(value));
}

void SecretUpkeep::refreshSecretState()
{
    m_choices.reload();
    const NotSecretSnapshot snapshot = m_choices.snapshot();
    cancelRefresh();
    m_historyJob = m_store.refreshSecretVerdicts(snapshot);
    m_folderJob = m_folders.refreshSecretVerdicts(snapshot);
}

void SecretUpkeep::cancelRefresh()
{
    m_historyJob.cancel();
    m_folderJob.cancel();
    m_historyJob = {};
    m_folderJob = {};
}

bool SecretUpkeep::isRefreshing() const
{
    return (m_historyJob.isValid() && m_historyJob.isRunning()) || (m_folderJob.isValid() && m_folderJob.isRunning());
}

void SecretUpkeep::applyPostLoadFixups()
{
    m_folders.migrateLegacyItems([this](const QUuid& id) -> std::optional<ClipItem> {
        if (const ClipItem* clip = m_store.find(id))
            return *clip;
        return std::nullopt;
    });
    refreshSecretState();
    m_store.pruneExpired(true);
}

} // namespace gloamer
