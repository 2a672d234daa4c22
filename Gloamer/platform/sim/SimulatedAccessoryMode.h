#pragma once

#include "platform/AccessoryMode.h"

namespace gloamer {

class SimulatedAccessoryMode : public AccessoryMode {
public:
    void enter() override { ++m_entered; }
    bool isAccessory() const override { return m_entered > 0; }
    int timesEntered() const { return m_entered; }

private:
    int m_entered = 0;
};

} // namespace gloamer
