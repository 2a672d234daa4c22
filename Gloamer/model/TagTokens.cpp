#include "model/TagTokens.h"

#include "platform/TextUtil.h"

namespace gloamer::TagTokenInput {

std::optional<Tag> lastToken(const QSet<QUuid>& selected, const QList<Tag>& tags)
{
    if (selected.isEmpty())
        return std::nullopt;
    for (auto it = tags.crbegin(); it != tags.crend(); ++it) {
        if (selected.contains(it->id))
            return *it;
    }
    return std::nullopt;
}

std::optional<QString> literalSearch(QStringView filter)
{
    const QStringView trimmed = TextUtil::trimmedWhitespaceAndNewlines(filter);
    if (trimmed.isEmpty())
        return std::nullopt;
    return QLatin1Char('#') + trimmed.toString();
}

QSet<QUuid> pruned(const QSet<QUuid>& selected, const QList<Tag>& existing)
{
    QSet<QUuid> ids;
    for (const Tag& tag : existing)
        ids.insert(tag.id);
    QSet<QUuid> kept;
    for (const QUuid& id : selected) {
        if (ids.contains(id))
            kept.insert(id);
    }
    return kept;
}

QList<Tag> matchingTags(QStringView filter, const QList<Tag>& tags)
{
    const QStringView trimmed = TextUtil::trimmedWhitespaceAndNewlines(filter);
    if (trimmed.isEmpty())
        return tags;
    // The query is folded once; each name is folded as `containsInsensitive` would fold it.
    const QString needle = TextUtil::foldedForSearch(trimmed);
    QList<Tag> out;
    for (const Tag& tag : tags) {
        if (TextUtil::foldedForSearch(tag.name).contains(needle))
            out.append(tag);
    }
    return out;
}

PickerSubmit pickerSubmit(QStringView filter, const QList<Tag>& tags)
{
    const QList<Tag> matches = matchingTags(filter, tags);
    if (!matches.isEmpty())
        return PickerSubmit::toggle(matches.front());
    if (auto text = literalSearch(filter))
        return PickerSubmit::search(*text);
    return PickerSubmit::nothing();
}

} // namespace gloamer::TagTokenInput
