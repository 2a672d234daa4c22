#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace gloamer {

// The store files set aside beside the data: a history or folder list that could not be decoded or
// read ("history.json.corrupt-<stamp>", "folders.json.unreadable-<stamp>", a one-time backup copy) is
// kept for the user to recover, and the picture and text files it names are part of what is kept.
// Such a file cannot be decoded, so the names are looked for in its bytes as they stand.
namespace SetAsideFiles {

// Which of `candidates` (plain file names, such as "<UUID>.png") occur in a set-aside copy of one of
// `storeFiles` lying directly in `dataFolder`: a regular file named "<store file>.<anything>", or the
// regular files directly inside a folder of that name (a folder found in a store file's place is set
// aside whole). Links are followed (a store file kept elsewhere is set aside as its link); hidden files
// (a write cut short) and what is not a regular file are not read. nullopt when the folder or a
// set-aside file could not be read through: then nothing is known to be unnamed.
std::optional<QSet<QString>> namedIn(
    const QString& dataFolder, const QStringList& storeFiles, const QStringList& candidates);

} // namespace SetAsideFiles

} // namespace gloamer
