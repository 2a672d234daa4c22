#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include "platform/Announcer.h"

namespace gloamer {

class SimulatedAnnouncer final : public Announcer {
public:
    struct Announcement {
        QString text;
        Priority priority = Priority::medium;
        bool operator==(const Announcement&) const = default;
    };

    void announce(const QString& text, Priority priority) override { m_announcements.append({text, priority}); }
    void setSpeaker(QObject* speaker) override { m_speaker = speaker; }

    const QList<Announcement>& announcements() const { return m_announcements; }
    QObject* speaker() const { return m_speaker; }
    void clear() { m_announcements.clear(); }

private:
    QList<Announcement> m_announcements;
    QPointer<QObject> m_speaker;
};

} // namespace gloamer
