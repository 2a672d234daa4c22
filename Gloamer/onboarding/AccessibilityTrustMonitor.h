#pragma once

#include "platform/Scheduler.h"

#include <QObject>

#include <set>

namespace gloamer {

class AccessibilityTrust;
class DebugLog;
class NotificationCenter;

// The one watcher of the accessibility permission that the rest of the application listens to. It
// reads the platform's kept answer, re-checks 0.25 s after the last of a burst of change notices,
// polls every 0.5 s while someone needs a quick answer (each poll also asks the platform to read the
// desktop's setting afresh, so a lost notice is still seen), and posts every real change once as
// "Gloamer.accessibilityTrustChanged" with itself as the sender and {"trusted": bool}. Main thread.
class AccessibilityTrustMonitor : public QObject {
    Q_OBJECT
public:
    enum class PollOwner { onboarding, flow };

    static constexpr Scheduler::Duration settleDelay{250};
    static constexpr Scheduler::Duration pollInterval{500};

    // `isTrusted()` starts as the platform's answer now.
    AccessibilityTrustMonitor(AccessibilityTrust& trust, NotificationCenter& notifications, Scheduler& scheduler,
        DebugLog& log, QObject* parent = nullptr);

    // Starts following the platform's change notices; a second call does nothing.
    void start();
    // Reads the kept answer now and posts when it differs from the last one read.
    void check();
    // Adds or removes an owner of the poll; the poll runs while any owner remains.
    void setPolling(bool on, PollOwner owner);
    bool isTrusted() const { return m_isTrusted; }
    bool isPolling() const { return m_poll.isActive(); }
    bool isStarted() const { return m_started; }

    // A change notice: one check follows, 0.25 s after the last notice of a burst.
    void signalReceived();

private:
    void pollTick();

    AccessibilityTrust& m_trust;
    NotificationCenter& m_notifications;
    Scheduler& m_scheduler;
    DebugLog& m_log;
    bool m_isTrusted = false;
    std::set<PollOwner> m_owners;
    ScheduledTask m_poll;
    ScheduledTask m_settle;
    bool m_started = false;
};

} // namespace gloamer
