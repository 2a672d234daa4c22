#include "onboarding/AccessibilityTrustMonitor.h"

#include "core/DebugLog.h"
#include "platform/AccessibilityTrust.h"
#include "platform/NotificationCenter.h"

namespace gloamer {

namespace {
const QString grant = QStringLiteral("grant");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

AccessibilityTrustMonitor::AccessibilityTrustMonitor(
    AccessibilityTrust& trust, NotificationCenter& notifications, Scheduler& scheduler, DebugLog& log, QObject* parent)
    : QObject(parent), m_trust(trust), m_notifications(notifications), m_scheduler(scheduler), m_log(log),
      m_isTrusted(trust.isTrusted())
{
}

void AccessibilityTrustMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    connect(&m_trust, &AccessibilityTrust::trustChanged, this, [this] { signalReceived(); });
    m_log.info(grant, [&] { return QStringLiteral("trust monitor started trusted=") + boolText(m_isTrusted); });
}

void AccessibilityTrustMonitor::signalReceived()
{
    m_settle = m_scheduler.runAfter(settleDelay, this, [this] {
        m_settle = {};
        check();
    });
}

void AccessibilityTrustMonitor::check()
{
    const bool trusted = m_trust.isTrusted();
    if (trusted == m_isTrusted)
        return;
    m_isTrusted = trusted;
    m_log.info(grant, [&] { return QStringLiteral("trust changed trusted=") + boolText(trusted); });
    m_notifications.post(AppNotification::accessibilityTrustChanged, this, {{QStringLiteral("trusted"), trusted}});
}

void AccessibilityTrustMonitor::setPolling(bool on, PollOwner owner)
{
    if (on)
        m_owners.insert(owner);
    else
        m_owners.erase(owner);
    if (!m_owners.empty() && !m_poll.isActive())
        m_poll = m_scheduler.repeatEvery(pollInterval, this, [this] { pollTick(); });
    else if (m_owners.empty() && m_poll.isActive())
        m_poll = {};
}

void AccessibilityTrustMonitor::pollTick()
{
    // The kept answer first: a change whose settle is still pending is posted now. The fresh read
    // that follows reaches this monitor as a change notice when it finds something new.
    check();
    m_trust.refresh();
}

} // namespace gloamer
