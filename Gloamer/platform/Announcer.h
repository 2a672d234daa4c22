#pragma once

#include <QString>

class QObject;

namespace gloamer {

// Spoken announcements for screen-reader users ("Value 2 of 3: Jolene"). Qt 6.4 has no announcement
// request, so the live form renames the element registered with it to the text and reports the name
// change over AT-SPI, which screen readers speak for a visible element. With nothing registered (the
// island never takes focus and registers none), an announcement goes nowhere. The simulated form
// records what was announced.
class Announcer {
public:
    enum class Priority { low, medium, high };

    virtual ~Announcer() = default;

    virtual void announce(const QString& text, Priority priority) = 0;
    // The element whose accessible name carries the announcements (a status line); null for none. The
    // announcer does not own it and forgets it when it is destroyed.
    virtual void setSpeaker(QObject* speaker) = 0;
};

} // namespace gloamer
