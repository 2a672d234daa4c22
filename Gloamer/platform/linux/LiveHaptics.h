#pragma once

#include "platform/Haptics.h"

namespace gloamer {

// No desktop interface plays haptic patterns on Linux; the detents are only logged by the panel.
class LiveHaptics final : public Haptics {
public:
    void levelChange() override { }
    void alignment() override { }
};

} // namespace gloamer
