#pragma once

#include "core/DebugLog.h"

#include <QUuid>

namespace gloamer::test {

// The shared log's entries recorded after this object was made (found by a unique marker entry, so it
// works however full the log already is).
class LogCapture {
public:
    LogCapture() : marker_(QUuid::createUuid().toString())
    {
        DebugLog::shared().warn(QStringLiteral("test"), marker_);
    }

    QList<DebugLog::Entry> entries() const
    {
        const auto all = DebugLog::shared().entries();
        for (qsizetype i = all.size() - 1; i >= 0; --i) {
            if (all[i].category == u"test" && all[i].message == marker_)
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
    QString marker_;
};

} // namespace gloamer::test
