#include "design/FallbackWarning.h"

#include <QMutexLocker>

#include "core/DebugLog.h"

namespace gloamer {

FallbackWarning::FallbackWarning(DebugLog& log) : m_log(log) { }

bool FallbackWarning::warn(const QString& faceName)
{
    return warnOnce(faceName, faceName + QStringLiteral(" is not available; drawing the system font"));
}

bool FallbackWarning::warnOnce(const QString& key, const QString& message)
{
    {
        QMutexLocker locker(&m_lock);
        if (m_warned.contains(key))
            return false;
        m_warned.insert(key);
    }
    // Written after the lock is released: the log takes a lock of its own.
    m_log.warn(QStringLiteral("font"), message);
    return true;
}

} // namespace gloamer
