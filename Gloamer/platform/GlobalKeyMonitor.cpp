#include "platform/GlobalKeyMonitor.h"

namespace gloamer {

GlobalKeyMonitor::~GlobalKeyMonitor() = default;

} // namespace gloamer
