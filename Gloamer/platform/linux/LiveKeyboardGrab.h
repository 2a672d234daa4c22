#pragma once

#include "platform/KeyboardGrab.h"

namespace gloamer {

// An active X keyboard grab on Qt's own connection, for the given window; key events keep reaching
// the program's windows as usual (owner events), and nowhere else.
class LiveKeyboardGrab final : public KeyboardGrab {
public:
    ~LiveKeyboardGrab() override;
    bool grab(QWindow& window) override;
    void release() override;
    bool isGrabbed() const override { return m_grabbed; }

private:
    bool m_grabbed = false;
};

} // namespace gloamer
