#pragma once

#include "platform/Haptics.h"

namespace gloamer {

class SimulatedHaptics final : public Haptics {
public:
    void levelChange() override { ++m_levelChanges; }
    int levelChanges() const { return m_levelChanges; }
    void alignment() override { ++m_alignments; }
    int alignments() const { return m_alignments; }

private:
    int m_levelChanges = 0;
    int m_alignments = 0;
};

} // namespace gloamer
