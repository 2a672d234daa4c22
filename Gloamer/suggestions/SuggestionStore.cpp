#include "suggestions/SuggestionStore.h"

#include "core/StoreFile.h"
#include "stores/RecordCodec.h"
#include "stores/StoreWriter.h"
#include "suggestions/LearnedValueCodec.h"
#include "suggestions/LearnedValues.h"

#include <QFile>

#include <algorithm>
#include <limits>
#include <vector>

namespace gloamer {

SuggestionStore::SuggestionStore(QString savePath, StoreWriter& writer, Clock clock, QObject* parent)
    : QObject(parent), m_savePath(std::move(savePath)), m_writer(writer), m_clock(std::move(clock))
{
    connect(&m_writer, &StoreWriter::saveFailed, this, [this](const QString& path) {
        if (path == m_savePath)
            emit saveFailed();
    });
    load();
}

QDateTime SuggestionStore::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void SuggestionStore::setEntries(Entries entries)
{
    m_entries = std::move(entries);
    emit entriesChanged();
}

void SuggestionStore::setBlockedSignatures(QSet<QString> signatures)
{
    m_blockedSignatures = std::move(signatures);
    emit blockedSignaturesChanged();
}

void SuggestionStore::setCurrentSuggestion(std::optional<FieldSuggestion> suggestion)
{
    const bool cleared = !suggestion;
    m_currentSuggestion = std::move(suggestion);
    emit currentSuggestionChanged();
    if (cleared)
        setCurrentSuggestionFieldName(std::nullopt);
}

void SuggestionStore::setCurrentSuggestionFieldName(std::optional<QString> name)
{
    m_currentSuggestionFieldName = std::move(name);
    emit currentSuggestionFieldNameChanged();
}

void SuggestionStore::load()
{
    auto file = RecordCodec::readStoreFile(m_savePath, label, &LearnedValueCodec::decodeSuggestions);
    if (!file)
        return;
    Entries entries;
    for (auto it = file->entries.cbegin(); it != file->entries.cend(); ++it)
        entries.insert(it.key(), LearnedValues::rankedByUse(LearnedValues::mergingSpellings(it.value())));
    setEntries(std::move(entries));
    setBlockedSignatures(std::move(file->blockedSignatures));
}

void SuggestionStore::reload()
{
    m_writer.flush(); // the file must hold the values before it is read back
    setEntries({});
    setBlockedSignatures({});
    setCurrentSuggestion(std::nullopt);
    load();
}

void SuggestionStore::save()
{
    // The one place this store reaches the disk.
    m_writer.save(m_savePath, label, [entries = m_entries, blocked = m_blockedSignatures] {
        return LearnedValueCodec::encodeSuggestions(entries, blocked);
    });
}

void SuggestionStore::record(const FieldContext& context, const QString& rawValue, LearnSource source)
{
    const QString value = LearnedValues::normalizedSpelling(rawValue);
    const std::optional<QString> signature = context.signature();
    if (!signature || value.isEmpty() || m_blockedSignatures.contains(*signature))
        return;

    QList<FieldSuggestion> list = m_entries.value(*signature);
    auto same = std::find_if(
        list.begin(), list.end(), [&](const FieldSuggestion& s) { return LearnedValues::sameValue(s.value, value); });
    if (same != list.end()) {
        same->count = LearnedValues::addingUses(same->count, 1);
        same->lastUsed = now();
        if (source == LearnSource::Explicit)
            same->typedOnly.reset();
    } else {
        FieldSuggestion added{value, 1, now(), std::nullopt};
        if (source == LearnSource::Typed)
            added.typedOnly = true;
        list.append(added);
    }
    list = LearnedValues::rankedByUse(std::move(list)).mid(0, maxValuesPerField);

    Entries entries = m_entries;
    entries.insert(*signature, std::move(list));
    m_entries = std::move(entries);
    evictIfNeeded();
    emit entriesChanged();
    save();
}

void SuggestionStore::evictIfNeeded()
{
    if (m_entries.size() <= maxEntries)
        return;
    struct Key {
        QString signature;
        bool allTypedOnly;
        QDateTime newest;
    };
    std::vector<Key> keys;
    keys.reserve(std::size_t(m_entries.size()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        Key key{it.key(), true, QDateTime::fromSecsSinceEpoch(std::numeric_limits<qint32>::min(), Qt::UTC)};
        for (const FieldSuggestion& s : it.value()) {
            key.allTypedOnly &= s.isTypedOnly();
            if (s.lastUsed > key.newest)
                key.newest = s.lastUsed;
        }
        keys.push_back(std::move(key));
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.allTypedOnly != b.allTypedOnly)
            return a.allTypedOnly;
        return a.newest < b.newest;
    });
    const qsizetype excess = m_entries.size() - maxEntries;
    for (qsizetype i = 0; i < excess; ++i)
        m_entries.remove(keys[std::size_t(i)].signature);
}

QList<FieldSuggestion> SuggestionStore::candidates(const FieldContext& context) const
{
    const std::optional<QString> signature = context.signature();
    if (!signature || m_blockedSignatures.contains(*signature))
        return {};
    return m_entries.value(*signature);
}

void SuggestionStore::block(const QString& signature)
{
    if (signature.isEmpty())
        return;
    QSet<QString> blocked = m_blockedSignatures;
    blocked.insert(signature);
    setBlockedSignatures(std::move(blocked));
    save();
}

void SuggestionStore::clearBlocklist()
{
    if (m_blockedSignatures.isEmpty())
        return;
    setBlockedSignatures({});
    save();
}

void SuggestionStore::clearAll()
{
    setEntries({});
    setBlockedSignatures({});
    setCurrentSuggestion(std::nullopt);
    save();
    m_writer.flush(); // nothing of what was cleared may reach the disk after the backup goes
    QFile::remove(m_savePath + pruneBackupSuffix);
}

void SuggestionStore::forgetTypedOnly()
{
    Entries kept = LearnedValues::removingTypedOnly(m_entries);
    if (kept == m_entries)
        return;
    setEntries(std::move(kept));
    save();
}

void SuggestionStore::remove(const QString& value)
{
    const QString target = LearnedValues::comparisonForm(value);
    if (m_currentSuggestion && LearnedValues::comparisonForm(m_currentSuggestion->value) == target)
        setCurrentSuggestion(std::nullopt);
    Entries kept = LearnedValues::removingValue(m_entries, target);
    if (kept == m_entries)
        return;
    setEntries(std::move(kept));
    save();
}

void SuggestionStore::remove(const QString& signature, const QString& value)
{
    const auto it = m_entries.constFind(signature);
    if (it == m_entries.cend())
        return;
    const QString target = LearnedValues::normalizedSpelling(value);
    QList<FieldSuggestion> list = *it;
    const qsizetype removed
        = list.removeIf([&](const FieldSuggestion& s) { return LearnedValues::sameValue(s.value, target); });
    if (removed == 0)
        return;
    Entries entries = m_entries;
    if (list.isEmpty())
        entries.remove(signature);
    else
        entries.insert(signature, std::move(list));
    setEntries(std::move(entries));
    save();
}

void SuggestionStore::resetCount(const FieldContext& context, const QString& value)
{
    const QString target = LearnedValues::normalizedSpelling(value);
    const std::optional<QString> signature = context.signature();
    if (!signature)
        return;
    QList<FieldSuggestion> list = m_entries.value(*signature);
    auto same = std::find_if(
        list.begin(), list.end(), [&](const FieldSuggestion& s) { return LearnedValues::sameValue(s.value, target); });
    if (same == list.end())
        return;
    same->count = 0;
    Entries entries = m_entries;
    entries.insert(*signature, LearnedValues::rankedByUse(std::move(list)));
    setEntries(std::move(entries));
    save();
}

std::optional<int> SuggestionStore::pruneSearchBoxes(const std::function<bool(const QString&)>& isSearchBox)
{
    QSet<QString> fromEntries;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (isSearchBox(it.key()))
            fromEntries.insert(it.key());
    }
    QSet<QString> fromBlocked;
    for (const QString& signature : m_blockedSignatures) {
        if (isSearchBox(signature))
            fromBlocked.insert(signature);
    }
    if (fromEntries.isEmpty() && fromBlocked.isEmpty())
        return 0;
    m_writer.flush(); // the backup copies the file as the values in memory stand
    if (!StoreFile::backup(m_savePath, pruneBackupSuffix, label))
        return std::nullopt;

    Entries entries = m_entries;
    for (const QString& signature : fromEntries)
        entries.remove(signature);
    setEntries(std::move(entries));
    setBlockedSignatures(m_blockedSignatures - fromBlocked);
    save();
    return int((fromEntries | fromBlocked).size());
}

} // namespace gloamer
