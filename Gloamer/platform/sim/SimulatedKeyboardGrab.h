#pragma once

#include "platform/KeyboardGrab.h"

namespace gloamer {

class SimulatedKeyboardGrab final : public KeyboardGrab {
public:
    bool grab(QWindow&) override
    {
        ++attempts;
        if (refuse)
            return false;
        m_grabbed = true;
        return true;
    }
    void release() override
    {
        if (m_grabbed)
            ++releases;
        m_grabbed = false;
    }
    bool isGrabbed() const override { return m_grabbed; }

    bool refuse = false; // as when another client holds the keyboard
    int attempts = 0;
    int releases = 0;

private:
    bool m_grabbed = false;
};

} // namespace gloamer
