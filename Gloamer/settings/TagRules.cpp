#include "settings/TagRules.h"

#include "design/Palette.h"
#include "platform/TextUtil.h"

namespace gloamer::TagRules {

QHash<QUuid, int> usageCounts(const QList<ClipItem>& history)
{
    QHash<QUuid, int> counts;
    for (const ClipItem& clip : history)
        for (const QUuid& id : clip.tagIDs)
            ++counts[id];
    return counts;
}

QString newTagColor(qsizetype tagCount)
{
    const auto& palette = Palette::tagPalette;
    const auto& hex = palette[std::size_t(tagCount % qsizetype(palette.size()))];
    return QString::fromLatin1(hex.data(), qsizetype(hex.size()));
}

std::optional<QString> committedName(const QString& draft, const QString& current)
{
    const QString trimmed = TextUtil::trimmingWhitespaceAndNewlines(draft);
    if (trimmed.isEmpty() || trimmed == current)
        return std::nullopt;
    return trimmed;
}

QString usageText(int usage)
{
    return usage == 1 ? QStringLiteral("1 clip") : QStringLiteral("%1 clips").arg(usage);
}

} // namespace gloamer::TagRules
