#pragma once

#include <QString>

namespace gloamer {

// Facts about this build, compiled in from CMake and git; brought up to date at every build.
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
