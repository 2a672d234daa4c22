#pragma once

namespace gloamer {

// Whether the program may drive other applications (synthetic keys, reading fields). On Linux:
// the session's accessibility bus is up and org.a11y.Status IsEnabled is true.
class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;

    virtual bool isTrusted() const = 0;

    // Asks for trust (on Linux: sets IsEnabled to true). Returns whether it is trusted afterwards.
    virtual bool requestTrust() = 0;
};

} // namespace gloamer
