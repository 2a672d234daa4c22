#pragma once

#include <QMutex>
#include <QSet>
#include <QString>

namespace gloamer {

class DebugLog;

// Reports a missing face at most once per font library, so a view that redraws with a missing font does
// not flood the log.
class FallbackWarning {
public:
    explicit FallbackWarning(DebugLog& log);
    FallbackWarning(const FallbackWarning&) = delete;
    FallbackWarning& operator=(const FallbackWarning&) = delete;

    // "<name> is not available; drawing the system font", the first time only. True when written.
    bool warn(const QString& faceName);
    // `message` the first time `key` is seen. True when written.
    bool warnOnce(const QString& key, const QString& message);

private:
    DebugLog& m_log;
    QMutex m_lock;
    QSet<QString> m_warned;
};

} // namespace gloamer
