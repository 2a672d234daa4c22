#pragma once

#include "platform/AccessibilityTrust.h"

namespace gloamer {

// Trust that tests set. Requests and refreshes are counted; a request grants trust only when told to.
class SimulatedAccessibilityTrust final : public AccessibilityTrust {
    Q_OBJECT
public:
    explicit SimulatedAccessibilityTrust(bool trusted = true) : m_trusted(trusted) { }

    bool isTrusted() const override { return m_trusted; }
    void refresh() override { ++m_refreshes; }
    void requestTrust() override
    {
        ++m_requests;
        if (m_grantOnRequest)
            setTrusted(true);
    }

    // Changes the answer as the desktop would, with the change notice.
    void setTrusted(bool trusted)
    {
        if (trusted == m_trusted)
            return;
        m_trusted = trusted;
        emit trustChanged(trusted);
    }
    void setGrantOnRequest(bool grant) { m_grantOnRequest = grant; }
    int requests() const { return m_requests; }
    int refreshes() const { return m_refreshes; }

private:
    bool m_trusted;
    bool m_grantOnRequest = false;
    int m_requests = 0;
    int m_refreshes = 0;
};

} // namespace gloamer
