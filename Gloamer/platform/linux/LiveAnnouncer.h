#pragma once

#include <QObject>
#include <QPointer>

#include "platform/Announcer.h"

namespace gloamer {

class LiveAnnouncer final : public Announcer {
public:
    void announce(const QString& text, Priority priority) override;
    void setSpeaker(QObject* speaker) override { m_speaker = speaker; }

private:
    QPointer<QObject> m_speaker;
};

} // namespace gloamer
