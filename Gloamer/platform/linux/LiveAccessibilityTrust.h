#pragma once

#include "platform/AccessibilityTrust.h"

namespace gloamer {

// Trust on Linux: the session bus answers for org.a11y.Bus (the accessibility bus is up) and its
// org.a11y.Status IsEnabled property is true. Asking for trust sets IsEnabled.
class LiveAccessibilityTrust final : public AccessibilityTrust {
public:
    bool isTrusted() const override;
    bool requestTrust() override;
};

} // namespace gloamer
