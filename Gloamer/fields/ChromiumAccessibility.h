#pragma once

#include <QSet>
#include <QString>

namespace gloamer {

class Accessibility;
struct FieldNode;

// Asks each Chromium-family browser process to build its web accessibility tree, without which the
// fields of its pages are invisible, and stops asking once the tree has been seen or the process has
// refused. Main thread only.
class ChromiumAccessibility {
public:
    explicit ChromiumAccessibility(Accessibility& accessibility);

    bool shouldRequest(qint64 pid) const;
    // `application` is the browser's root element; does nothing for other applications. True when the
    // browser was asked now: it builds its page's tree a moment later, not during the request.
    bool enableIfNeeded(const QString& bundleID, qint64 pid, const FieldNode& application);
    void markConfirmed(qint64 pid) { m_confirmed.insert(pid); }
    void unmarkConfirmed(qint64 pid) { m_confirmed.remove(pid); }
    // True the first time only for each process: the read that asked waits once for the page's tree;
    // a browser showing no page would have every later read wait as long again in vain.
    bool claimWait(qint64 pid);
    // The process ended: a new one given the same id is asked again.
    void forget(qint64 pid);

    const QSet<qint64>& confirmedPids() const { return m_confirmed; }
    const QSet<qint64>& unsupportedPids() const { return m_unsupported; }

private:
    Accessibility& m_accessibility;
    QSet<qint64> m_confirmed;
    QSet<qint64> m_unsupported;
    QSet<qint64> m_waited;
};

} // namespace gloamer
