#pragma once

#include "model/Folder.h"
#include "model/Tag.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// The header row's decisions that need no widget: which tags stand as tokens, what a typed folder
// name becomes, and what the delete alert says.
namespace gloamer::HeaderRules {

// The selected tags in the order of `allTags`; a selected id that names no tag gives no token.
QList<Tag> tokens(const QSet<QUuid>& selected, const QList<Tag>& allTags);

// A typed folder name with white space and line ends cut from both ends; nothing when that leaves it
// empty (a blank name creates or renames nothing).
std::optional<QString> folderName(const QString& typed);

// "Delete Trips?"; "Delete Folder?" without a folder.
QString deleteFolderTitle(const std::optional<Folder>& folder);
// The delete alert's message for a folder holding `clipCount` clips.
QString deleteFolderWarning(qsizetype clipCount);

// The save warning's tooltip, naming the folder the stores write to.
QString saveFailedTooltip(const QString& dataDirectory);

} // namespace gloamer::HeaderRules
