#pragma once

#include "platform/Haptics.h"

namespace gloamer {

class SimulatedHaptics final : public Haptics {
public:
    void levelChange() override { ++m_levelChanges; }
    int levelChanges() const { return m_levelChanges; }

private:
    int m_levelChanges = 0;
};

} // namespace gloamer
