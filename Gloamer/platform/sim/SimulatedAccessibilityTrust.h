#pragma once

#include "platform/AccessibilityTrust.h"

#include <vector>

namespace gloamer {

// Trust that tests set. Requests and refreshes are counted; a request grants trust only when told to.
// The desktop's own setting may differ from the kept answer when its change notice was lost; a
// refresh then brings the answer in line, with the notice.
class SimulatedAccessibilityTrust final : public AccessibilityTrust {
    Q_OBJECT
public:
    explicit SimulatedAccessibilityTrust(bool trusted = true) : m_trusted(trusted), m_desktop(trusted) { }

    using AccessibilityTrust::requestTrust;
    bool isTrusted() const override { return m_trusted; }
    bool hasAnswered() const override { return m_answered; }
    void refresh() override
    {
        ++m_refreshes;
        answer();
        setKept(m_desktop);
    }
    void requestTrust(RequestDone done) override
    {
        ++m_requests;
        if (m_holdRequests) {
            m_heldRequests.push_back(std::move(done));
            return;
        }
        if (m_grantOnRequest)
            setTrusted(true);
        if (done)
            done(m_acceptRequests);
    }

    // Changes the answer as the desktop would, with the change notice.
    void setTrusted(bool trusted)
    {
        m_desktop = trusted;
        answer();
        setKept(trusted);
    }
    // Changes the desktop's setting while its notice is lost: the answer follows at the next refresh.
    void setTrustedWithoutNotice(bool trusted) { m_desktop = trusted; }
    // Starts without an answer, as the live form does until its first read comes back.
    void setUnanswered()
    {
        m_answered = false;
        m_trusted = false;
    }
    void setGrantOnRequest(bool grant) { m_grantOnRequest = grant; }
    // Whether the desktop takes requests (it may refuse them).
    void setAcceptRequests(bool accept) { m_acceptRequests = accept; }
    // Requests wait for finishRequests() before they are answered.
    void setHoldRequests(bool hold) { m_holdRequests = hold; }
    void finishRequests(bool accepted)
    {
        auto held = std::move(m_heldRequests);
        m_heldRequests.clear();
        for (auto& done : held)
            if (done)
                done(accepted);
    }
    int requests() const { return m_requests; }
    int refreshes() const { return m_refreshes; }

private:
    void answer()
    {
        if (m_answered)
            return;
        m_answered = true;
        emit answered();
    }
    void setKept(bool trusted)
    {
        if (trusted == m_trusted)
            return;
        m_trusted = trusted;
        emit trustChanged(trusted);
    }

    bool m_trusted;
    bool m_desktop;
    bool m_answered = true;
    bool m_grantOnRequest = false;
    bool m_acceptRequests = true;
    bool m_holdRequests = false;
    std::vector<RequestDone> m_heldRequests;
    int m_requests = 0;
    int m_refreshes = 0;
};

} // namespace gloamer
