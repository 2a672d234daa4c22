#pragma once

#include "core/DebugLog.h"

#include <QUuid>

namespace gloamer::test {

// The shared log's entries recorded after this object was made (found by a unique marker entry, so it
// works however full the log already is).
class LogCapture {
public:
    LogCapture() : m_marker(QUuid::createUuid().toString())
    {
        DebugLog::shared().warn(QStringLiteral("test"), m_marker);
    }

    QList<DebugLog::Entry> entries() const
    {
        const auto all = DebugLog::shared().entries();
        for (qsizetype i = all.size() - 1; i >= 0; --i) {
            if (all[i].category == u"test" && all[i].message == m_marker)
                return all.mid(i + 1);
        }
        return all;
    }

    QStringList messages() const
    {
        QStringList out;
        for (const auto& e : entries())
            out.append(e.message);
        return out;
    }

private:
    QString m_marker;
};

} // namespace gloamer::test
