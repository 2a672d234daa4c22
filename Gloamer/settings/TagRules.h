#pragma once

#include "model/ClipItem.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The Tags page's rules: usage counts, the colour of a new tag, and when an edited name renames.
namespace gloamer::TagRules {

// History clips per tag id (ids of deleted tags are counted too and never looked up).
QHash<QUuid, int> usageCounts(const QList<ClipItem>& history);
// A new tag takes the palette colour of the number of tags there are now, modulo the palette.
QString newTagColor(qsizetype tagCount);
// The trimmed draft when it is a new, non-empty name; nothing otherwise.
std::optional<QString> committedName(const QString& draft, const QString& current);
// "1 clip", "N clips".
QString usageText(int usage);

} // namespace gloamer::TagRules
