#include "panel/HeaderRules.h"

#include "platform/TextUtil.h"

namespace gloamer::HeaderRules {

QList<Tag> tokens(const QSet<QUuid>& selected, const QList<Tag>& allTags)
{
    QList<Tag> out;
    if (selected.isEmpty())
        return out;
    for (const Tag& tag : allTags)
        if (selected.contains(tag.id))
            out.append(tag);
    return out;
}

std::optional<QString> folderName(const QString& typed)
{
    const QStringView trimmed = TextUtil::trimmedWhitespaceAndNewlines(typed);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed.toString();
}

QString deleteFolderTitle(const std::optional<Folder>& folder)
{
    return QStringLiteral("Delete ") + (folder ? folder->name : QStringLiteral("Folder")) + QLatin1Char('?');
}

QString deleteFolderWarning(qsizetype clipCount)
{
    static const QString undone = QStringLiteral("This can't be undone.");
    if (clipCount <= 0)
        return undone;
    const QString clips
        = clipCount == 1 ? QStringLiteral("1 clip") : QString::number(clipCount) + QStringLiteral(" clips");
    return clips + QStringLiteral(" saved in this folder will be deleted too. ") + undone;
}

QString saveFailedTooltip(const QString& dataDirectory)
{
    return QStringLiteral("Gloamer can't save to disk - recent clips may be lost when you quit. Check free disk "
                          "space and permissions on %1.")
        .arg(dataDirectory);
}

} // namespace gloamer::HeaderRules
