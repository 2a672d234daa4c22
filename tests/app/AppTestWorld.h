#pragma once

#include "support/TestEnvironment.h"

#include <QDir>
#include <QStringList>

namespace gloamer::test {

// Records the names of the notifications posted on a centre, in order.
class NotificationLog {
public:
    NotificationLog(NotificationCenter& center, const QStringList& names)
    {
        for (const QString& name : names)
            m_observations.push_back(
                center.observe(name, nullptr, [this](const Notification& n) { posted.push_back(n.name); }));
    }
    QStringList posted;

private:
    std::vector<NotificationObservation> m_observations;
};

} // namespace gloamer::test
