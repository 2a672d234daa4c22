#pragma once

#include <QString>

class QObject;

namespace gloamer {

// Spoken announcements for screen-reader users ("Value 2 of 3: Jolene"). Qt 6.4 has no announcement
// request, and screen readers speak a name change only for the element that holds the keyboard, so the
// live form shows each text as a notification of the application over AT-SPI, which Orca speaks
// wherever the keyboard is (the island never takes it); it also renames the element registered with it,
// if any, to the text. The simulated form records what was announced.
class Announcer {
public:
    enum class Priority { low, medium, high };

    virtual ~Announcer() = default;

    virtual void announce(const QString& text, Priority priority) = 0;
    // The element whose accessible name carries the announcements (a status line); null for none. The
    // announcer does not own it and forgets it when it is destroyed.
    virtual void setSpeaker(QObject* speaker) = 0;
};

// Tells a reader the outcome of what the user just did, wherever the keyboard is, before anything else
// queued; nothing without an announcer or a text. A speaker another window registered (the
// onboarding's status line) is not the caller's to rename, so none is kept.
inline void announceOutcome(Announcer* announcer, const QString& text)
{
    if (!announcer || text.isEmpty())
        return;
    announcer->setSpeaker(nullptr);
    announcer->announce(text, Announcer::Priority::high);
}

} // namespace gloamer
