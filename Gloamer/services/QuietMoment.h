#pragma once

#include <optional>

namespace gloamer {

// Whether the user is busy with Gloamer at one moment, so a downloaded update is installed (and the
// program relaunched) only when it interrupts nothing.
namespace QuietMoment {

struct Snapshot {
    bool panelShown = false;
    bool settingsShown = false;
    bool fillAllShown = false;
    bool onboardingShown = false;
    bool notchSessionActive = false;
    bool typedSessionActive = false;
    std::optional<double> secondsSinceCopyOrPaste;
    bool operator==(const Snapshot&) const = default;
};

// No surface shown, no session active, and no copy or paste in the last minute (or none at all).
inline bool isQuiet(const Snapshot& s)
{
    if (s.panelShown || s.settingsShown || s.fillAllShown || s.onboardingShown || s.notchSessionActive
        || s.typedSessionActive)
        return false;
    return !s.secondsSinceCopyOrPaste || *s.secondsSinceCopyOrPaste >= 60.0;
}

} // namespace QuietMoment

} // namespace gloamer
