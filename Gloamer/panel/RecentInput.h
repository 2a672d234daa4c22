#pragma once

#include "platform/Scheduler.h"

#include <optional>

namespace gloamer {

// The latest key press or mouse button the application received: what closed a popup (the tag
// picker), read back once it has closed. Qt has no "current event" to ask afterwards, so
// RecentInputMonitor keeps this record of it.
struct RecentInput {
    enum class Kind {
        keyPress,
        leftButtonPress,
        leftButtonRelease,
        // Right or middle button: closes popups too, but is never taken for a click of the user's.
        otherButton,
    };
    Kind kind = Kind::keyPress;
    // When it arrived, on the Scheduler's uptime clock.
    Scheduler::Duration time{};
    // A click over one of the application's own windows. Key presses reach the application only while
    // one of its windows has the keyboard, so they count as inside.
    bool inside = false;
};

// Whether the input was made inside the application just now: a key press or a left click on one of
// its windows, less than 0.3 s before `now`. Older input belongs to something that happened before.
bool eventIsFromInsideApp(const std::optional<RecentInput>& input, Scheduler::Duration now);

} // namespace gloamer
