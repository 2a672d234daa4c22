#pragma once

#include "services/BackupError.h"

#include <QString>

#include <expected>

namespace gloamer {

// What an unpacked backup holds, read as the stores will read it once it is live. A store that cannot
// decode its file sets it aside and starts empty; at launch that keeps the file for later, but an
// import of such a file would put nothing in the place of the user's data. Any thread.
namespace BackupContents {

// Every store file in `dataFolder` that is there decodes as its store decodes it; the first one that
// does not is refused by name (logged with where it failed, never a stored value). An absent or empty
// file reads as an empty store.
std::expected<void, BackupError> checkStoreFiles(const QString& dataFolder);

} // namespace BackupContents

} // namespace gloamer
