#pragma once

#include "fields/FieldSuggestion.h"
#include "suggestions/RoleValue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <QtNumeric>

#include <algorithm>
#include <limits>

namespace gloamer {

// The rules both remembered-value lists obey: rank, merged e-mail spellings, forgetting. Pure.
namespace LearnedValues {

// The longest value learned or offered, in user-perceived characters.
inline constexpr qsizetype kMaxValueLength = 65536;
// Counts characters only when the UTF-8 form is over the limit, and only as far as the limit.
bool isOverLengthLimit(QStringView value);

// The whole text is an e-mail address (no surrounding spaces).
bool isEmailShaped(QStringView text);
// Lower-cased when e-mail-shaped; otherwise unchanged.
QString normalizedSpelling(const QString& value);
// Trimmed of white space and line breaks, then lower-cased when e-mail-shaped, then in normalisation
// form C: "José" typed and "Jose" with a combining accent pasted have one comparison form.
QString comparisonForm(const QString& value);

// One value however it was spelled in code points: a name typed precomposed and the same name pasted
// decomposed must merge, be forgotten and be held secret together.
bool sameValue(QStringView a, QStringView b);
// A key that is equal for two values exactly when `sameValue` holds, for sets and maps of values.
QString valueKey(QStringView value);

// A use count read from a file is never negative, and counts never wrap: a damaged or hand-edited
// file may hold any 64-bit number.
inline qint64 clampedCount(qint64 count)
{
    return std::max<qint64>(count, 0);
}
inline qint64 addingUses(qint64 count, qint64 more)
{
    qint64 sum = 0;
    if (!qAddOverflow(count, more, &sum))
        return sum;
    return more > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

// The first 8 base-36 digits of the FNV-1a 64-bit hash of the signature's UTF-8 bytes: the role memory
// never keeps a signature itself.
QString signatureDigest(const QString& signature);

// More uses first, then the later last use; equals keep their order.
template <typename Entry> QList<Entry> rankedByUse(QList<Entry> list)
{
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        if (a.count != b.count)
            return a.count > b.count;
        return a.lastUsed > b.lastUsed;
    });
    return list;
}

// Folds another record of the same value into `into`: counts add, the later date, typed-only only when
// both were.
void absorb(FieldSuggestion& into, const FieldSuggestion& other);
void absorb(RoleValue& into, const RoleValue& other);

// E-mail spellings lower-cased and equal values (canonically equivalent ones too) merged into their
// first appearance, which keeps its spelling; not ranked.
template <typename Entry> QList<Entry> mergingSpellings(const QList<Entry>& list)
{
    QList<Entry> result;
    for (Entry entry : list) {
        entry.value = normalizedSpelling(entry.value);
        auto same = std::find_if(
            result.begin(), result.end(), [&](const Entry& kept) { return sameValue(kept.value, entry.value); });
        if (same != result.end())
            absorb(*same, entry);
        else
            result.append(std::move(entry));
    }
    return result;
}

// Every typed-only value dropped; keys left empty dropped.
template <typename Key, typename Entry> QHash<Key, QList<Entry>> removingTypedOnly(const QHash<Key, QList<Entry>>& map)
{
    QHash<Key, QList<Entry>> result;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QList<Entry> kept;
        for (const Entry& entry : it.value()) {
            if (!entry.typedOnly.value_or(false))
                kept.append(entry);
        }
        if (!kept.isEmpty())
            result.insert(it.key(), std::move(kept));
    }
    return result;
}

// Every entry whose comparison form is `target` dropped; keys left empty dropped. The caller passes
// `target` already in comparison form (canonically equivalent spellings of it match too).
template <typename Key, typename Entry>
QHash<Key, QList<Entry>> removingValue(const QHash<Key, QList<Entry>>& map, const QString& target)
{
    QHash<Key, QList<Entry>> result;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QList<Entry> kept;
        for (const Entry& entry : it.value()) {
            if (!sameValue(comparisonForm(entry.value), target))
                kept.append(entry);
        }
        if (!kept.isEmpty())
            result.insert(it.key(), std::move(kept));
    }
    return result;
}

} // namespace LearnedValues

} // namespace gloamer
