#include "services/BackupError.h"

#include <QList>

namespace gloamer {

namespace {

bool isHidden(char32_t c)
{
    // C0, DEL and C1 controls; the bidi embeddings, overrides, isolates and marks that can reorder what
    // the reader sees; line and paragraph separators.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
        || c == 0x200E || c == 0x200F || c == 0x061C || c == 0x2028 || c == 0x2029;
}

} // namespace

QString displayableEntryName(const QString& name, int maxLength)
{
    QList<uint> chars;
    for (const uint c : name.toUcs4())
        chars << (isHidden(c) ? 0xFFFDu : c);
    if (chars.size() > maxLength) {
        const qsizetype head = (maxLength - 1) / 2;
        const qsizetype tail = maxLength - 1 - head;
        chars = chars.first(head) + QList<uint>{0x2026u} + chars.last(tail);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size());
}

QString BackupError::description() const
{
    switch (kind) {
    case Kind::archive:
        return QStringLiteral("Archive step failed (%1). %2").arg(QString::number(status), message);
    case Kind::notAGloamerBackup:
        return QStringLiteral("That file doesn't look like a Gloamer backup.");
    case Kind::unsafe:
        return QStringLiteral("That backup can't be imported safely (%1: %2).")
            .arg(message, displayableEntryName(entry));
    case Kind::nothingToExport:
        return QStringLiteral("There is nothing to export yet.");
    case Kind::insideDataFolder:
        return QStringLiteral("Choose a place outside Gloamer's data folder.");
    case Kind::fileSystem:
        return message;
    case Kind::damaged:
        return QStringLiteral("That file is damaged or incomplete, so it can't be imported. Nothing was changed.");
    case Kind::diskFull:
        return QStringLiteral("The disk is too full to import this backup. %1 Free some space and try again.")
            .arg(message);
    case Kind::exportDiskFull:
        return QStringLiteral("The disk is too full to write this backup. Free some space and try again.");
    case Kind::cancelled:
        return QStringLiteral("The import was stopped. Nothing was changed.");
    case Kind::unreadableStore:
        return QStringLiteral("This backup's %1 can't be read: it was made by a newer version of Gloamer or is "
                              "damaged. Nothing was changed.")
            .arg(displayableEntryName(entry));
    }
    return message;
}

} // namespace gloamer
