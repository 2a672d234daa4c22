#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>

#include <deque>

#include "platform/Announcer.h"

namespace gloamer {

class LiveAnnouncer final : public Announcer {
public:
    ~LiveAnnouncer() override;

    void announce(const QString& text, Priority priority) override;
    void setSpeaker(QObject* speaker) override { m_speaker = speaker; }

private:
    QPointer<QObject> m_speaker;
    // The notices shown last, oldest first: a screen reader asks for a notice's text some time after it
    // showed, by then maybe behind newer ones, and each must still read as its own.
    std::deque<QAccessible::Id> m_notices;
};

} // namespace gloamer
