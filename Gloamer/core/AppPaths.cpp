#include "core/AppPaths.h"

#include <atomic>

namespace gloamer {

namespace {
std::atomic<bool> runningTests{false};
}

bool AppPaths::isRunningTests() { return runningTests.load(std::memory_order_relaxed); }

void AppPaths::setRunningTests(bool running) { runningTests.store(running, std::memory_order_relaxed); }

} // namespace gloamer
