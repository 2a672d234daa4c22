#pragma once

#include "fields/FieldContext.h"
#include "model/ClipItem.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace gloamer {

// Offers a clip for a field nobody filled before, by matching the field's wording against the labels
// the user gave clips. Only labelled clips take part, and only when one token set contains the other.
namespace SmartFillMatcher {

// What a guess needs of a labelled clip: kept for the whole history until it changes, so no more.
struct PreparedClip {
    QUuid id;
    QString content;
    QDateTime date;
    QStringList distinctive; // sorted, without repeats, never empty
};

// Lower-case words: punctuation, symbols and control characters count as spaces.
QStringList normalizedTokens(const QString& text);
// The normalized tokens less the words that mean nothing alone ("number", "no", ...).
QSet<QString> distinctive(const QString& text);
// The label, else the placeholder, else a wordy identifier; nothing when none of them serves.
std::optional<QString> matchText(const FieldContext& context);
// The clips that may be offered, in order: labelled, not a key, not too long, not a likely secret.
QList<PreparedClip> prepare(const QList<ClipItem>& clips);
// The clip whose label tokens overlap the field's best; the first of equals. Points into `clips`.
const PreparedClip* bestMatch(const QString& fieldText, const QList<PreparedClip>& clips);

} // namespace SmartFillMatcher

} // namespace gloamer
