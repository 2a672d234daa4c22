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

PickerSubmit pickerSubmit(QStringView filter, const QList<Tag>& tags)
{
    const QStringView trimmed = TextUtil::trimmedWhitespaceAndNewlines(filter);
    if (trimmed.isEmpty()) {
        if (!tags.isEmpty())
            return PickerSubmit::toggle(tags.first());
    } else {
        const QString needle = TextUtil::foldedForSearch(trimmed);
        for (const Tag& tag : tags) {
            if (TextUtil::foldedForSearch(tag.name).contains(needle))
                return PickerSubmit::toggle(tag);
        }
    }
    if (auto text = literalSearch(filter))
        return PickerSubmit::search(*text);
    return PickerSubmit::nothing();
}

} // namespace gloamer::TagTokenInput
