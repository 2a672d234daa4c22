#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

namespace gloamer {

// Replaces a file as a whole: the bytes go to a temporary file beside it (created with `mode`), are
// synced to disk, and the temporary file is renamed over the target. A reader sees the old complete
// file or the new complete one, never a mixture, and a crash leaves no half-written target.
// Missing folders are not created. The error is a readable description of what failed.
namespace AtomicFileWriter {
std::expected<void, QString> write(const QString& path, const QByteArray& bytes, int mode = 0600);
} // namespace AtomicFileWriter

} // namespace gloamer
