#pragma once

#include <QString>

namespace gloamer {

// Facts about this build, compiled in at configure time from CMake and git.
namespace BuildInfo {
QString commit();
QString branch();
QString date();
QString version();
QString buildNumber();
// A distributed build; its export header says GLOAMER_BUILD_FLAVOR=distribution.
bool isDistribution();
} // namespace BuildInfo

} // namespace gloamer
