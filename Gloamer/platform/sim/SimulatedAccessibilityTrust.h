#pragma once

#include "platform/AccessibilityTrust.h"

namespace gloamer {

class SimulatedAccessibilityTrust final : public AccessibilityTrust {
public:
    explicit SimulatedAccessibilityTrust(bool trusted = true) : m_trusted(trusted) {}

    bool isTrusted() const override { return m_trusted; }
    bool requestTrust() override
    {
        ++m_requests;
        if (m_grantOnRequest)
            m_trusted = true;
        return m_trusted;
    }

    void setTrusted(bool trusted) { m_trusted = trusted; }
    void setGrantOnRequest(bool grant) { m_grantOnRequest = grant; }
    int requests() const { return m_requests; }

private:
    bool m_trusted;
    bool m_grantOnRequest = false;
    int m_requests = 0;
};

} // namespace gloamer
