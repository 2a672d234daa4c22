#pragma once

#include "hotkeys/KeyChord.h"

#include <QString>

#include <optional>
#include <variant>
#include <vector>

// What one key press does to a shortcut being recorded.
namespace gloamer::ShortcutRules {

inline constexpr std::uint32_t escapeKeyCode = 53;

struct Rejected {
    QString message;
    bool operator==(const Rejected&) const = default;
};
struct Accepted {
    KeyChord chord;
    bool operator==(const Accepted&) const = default;
};
struct Cancelled {
    bool operator==(const Cancelled&) const = default;
};
using CaptureOutcome = std::variant<Rejected, Accepted, Cancelled>;

// Escape alone cancels; no modifier: "Needs a modifier"; equal to another shortcut: "Already used".
CaptureOutcome captureOutcome(const KeyChord& chord, const std::vector<KeyChord>& others);
// A press whose key has no key code of its own (nothing in the key table): "Key not supported".
CaptureOutcome captureOutcome(
    std::optional<std::uint32_t> keyCode, std::uint32_t modifiers, const std::vector<KeyChord>& others);
// Why a chord may not be stored (the reset button's check): the modifier and the duplicate rules only.
std::optional<QString> rejection(const KeyChord& chord, const std::vector<KeyChord>& others);

} // namespace gloamer::ShortcutRules
