#pragma once

#include <QByteArray>
#include <QString>

#include <QStringView>

#include <expected>
#include <functional>
#include <optional>

namespace gloamer {

// Replaces a file as a whole: the bytes go to a temporary file beside it (created with `mode`), are
// synced to disk, and the temporary file is renamed over the target. A reader sees the old complete
// file or the new complete one, never a mixture, and a crash leaves no half-written target.
// Missing folders are not created. The error is a readable description of what failed.
namespace AtomicFileWriter {
std::expected<void, QString> write(const QString& path, const QByteArray& bytes, int mode = 0600);

// The file a temporary file of `write` was to replace, when `name` is such a file's name
// (".<target>.XXXXXX", six letters or digits); otherwise nothing.
std::optional<QString> temporaryTarget(QStringView name);

// Deletes from `folder` the temporary files of writes that a kill or a power cut left unfinished:
// regular files of this user named ".<target>.XXXXXX" for which `isOurs(target)` holds. Follows no
// link, neither the folder itself nor an entry in it. Only for a folder into which nothing else is
// writing at the time. Answers how many files were deleted.
int removeLeftovers(const QString& folder, const std::function<bool(QStringView target)>& isOurs);
} // namespace AtomicFileWriter

} // namespace gloamer
