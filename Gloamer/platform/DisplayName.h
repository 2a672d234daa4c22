#pragma once

#include <QString>

namespace gloamer::DisplayName {

// The X display a DISPLAY text names, written one way: "<host>:<number>". The screen number goes
// (":0.0" and ":0" are one display: session managers, terminals and launchers each write it their own
// way), as do leading zeros, and the host "unix" is the local socket an empty host names too. A text
// that is no display name comes back as it is.
QString canonical(const QString& display);
// Whether two DISPLAY texts name the same display.
bool same(const QString& a, const QString& b);

} // namespace gloamer::DisplayName
