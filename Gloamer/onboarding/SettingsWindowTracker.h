#pragma once

#include "onboarding/AccessibilityGrantFlow.h"

#include <QRectF>

#include <optional>

namespace gloamer {

// Turns one look at the desktop's settings application per tick into grant events. A window that
// briefly goes missing does not end the attempt: only ten looks in a row without one, while the
// application is in front and after a window was seen, count as closed.
struct SettingsWindowTracker {
    static constexpr int ticksUntilClosed = 10;

    std::optional<bool> lastFrontmost;
    int ticksWithoutWindow = 0;
    bool sawWindow = false;
    bool reportedNotRunning = false;

    // `frame` only when running and in front. At most two events, in order.
    QList<GrantEvent> observe(bool running, bool frontmost, const std::optional<QRectF>& frame);

    bool operator==(const SettingsWindowTracker&) const = default;
};

} // namespace gloamer
