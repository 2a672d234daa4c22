#pragma once

#include <QThreadPool>

namespace gloamer::RecordCodec {

// The threads that encode and re-check a full history in slices; callers wait for their slices.
QThreadPool& workerPool();

// Called first in every slice: the pool's threads run a little below normal priority, so a history
// decoding on every core at launch leaves the interface thread its core (the panel's first show).
void runBelowInterface();

} // namespace gloamer::RecordCodec
