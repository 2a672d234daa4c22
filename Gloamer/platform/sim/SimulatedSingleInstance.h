#pragma once

#include "platform/SingleInstance.h"

namespace gloamer {

// The single-instance rendezvous for tests: whether another instance runs is set by hand, and
// simulateSecondLaunch() delivers a reopen request as a later launch would.
class SimulatedSingleInstance : public SingleInstance {
    Q_OBJECT
public:
    explicit SimulatedSingleInstance(InstanceClaim outcome = InstanceClaim::primary, QObject* parent = nullptr);

    InstanceClaim claim() override;

    void setOutcome(InstanceClaim outcome) { m_outcome = outcome; }
    int claims() const { return m_claims; }
    // Emits reopenRequested when this instance is the primary one. False otherwise.
    bool simulateSecondLaunch();

private:
    InstanceClaim m_outcome;
    bool m_isPrimary = false;
    int m_claims = 0;
};

} // namespace gloamer
