#pragma once

#include "platform/Haptics.h"

namespace gloamer {

class SimulatedHaptics final : public Haptics {
public:
    void levelChange() override { ++levelChanges_; }
    int levelChanges() const { return levelChanges_; }

private:
    int levelChanges_ = 0;
};

} // namespace gloamer
