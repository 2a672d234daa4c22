#pragma once

#include <QThreadPool>

namespace gloamer::RecordCodec {

// The threads that encode and re-check a full history in slices; callers wait for their slices.
QThreadPool& workerPool();

} // namespace gloamer::RecordCodec
