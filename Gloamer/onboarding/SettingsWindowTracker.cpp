#include "onboarding/SettingsWindowTracker.h"

namespace gloamer {

QList<GrantEvent> SettingsWindowTracker::observe(bool running, bool frontmost, const std::optional<QRectF>& frame)
{
    QList<GrantEvent> events;
    if (!lastFrontmost || *lastFrontmost != frontmost) {
        lastFrontmost = frontmost;
        events.append(GrantEvent::settingsFrontmost(frontmost));
    }
    if (!running) {
        ticksWithoutWindow = 0;
        sawWindow = false;
        if (!reportedNotRunning) {
            reportedNotRunning = true;
            events.append(GrantEvent::of(GrantEvent::Kind::settingsClosed));
        }
        return events;
    }
    reportedNotRunning = false;
    if (frame) {
        sawWindow = true;
        ticksWithoutWindow = 0;
    } else if (sawWindow && frontmost) {
        if (++ticksWithoutWindow >= ticksUntilClosed) {
            ticksWithoutWindow = 0;
            sawWindow = false;
            events.append(GrantEvent::of(GrantEvent::Kind::settingsClosed));
        }
    } else {
        ticksWithoutWindow = 0;
    }
    return events;
}

} // namespace gloamer
