#pragma once

#include "model/ClipItem.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace gloamer {

// A named, coloured collection of clips the user filed. It holds its own copies, so a filed clip
// outlives the history entry it came from.
struct Folder {
    QUuid id;
    QString name;
    QString colorHex; // six hex digits, no "#"
    QList<ClipItem> items;
    // Ids of history clips, the form folders had before they held copies. Read from older files and
    // resolved into items by the folder conversion.
    QList<QUuid> legacyItemIDs;

    bool operator==(const Folder&) const = default;
};

} // namespace gloamer
