#pragma once

#include <QList>
#include <QRectF>
#include <QVariantMap>

#include <optional>

namespace gloamer {

// Picks the settings application's main window out of a window list (front to back). Each entry
// carries "ownerPID" and "layer" (numbers), an optional "alpha" and "bounds" (a QRectF, or a map of
// "X", "Y", "Width", "Height"), in top-left screen coordinates.
namespace SettingsWindowLocator {

inline constexpr double minimumWidth = 320;
inline constexpr double minimumHeight = 240;

// The largest normal, visible window of `pid` at least 320 x 240; on equal areas the earlier one.
std::optional<QRectF> pick(const QList<QVariantMap>& entries, qint64 pid);

} // namespace SettingsWindowLocator

} // namespace gloamer
