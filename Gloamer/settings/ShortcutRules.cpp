#include "settings/ShortcutRules.h"

#include "platform/HotKeyRegistrar.h"

#include <algorithm>

namespace gloamer::ShortcutRules {

namespace {
bool hasModifier(const KeyChord& chord)
{
    return (chord.modifiers & CarbonModifier::all) != 0;
}
} // namespace

std::optional<QString> rejection(const KeyChord& chord, const std::vector<KeyChord>& others)
{
    if (!hasModifier(chord))
        return QStringLiteral("Needs a modifier");
    if (std::ranges::find(others, chord) != others.end())
        return QStringLiteral("Already used");
    return std::nullopt;
}

CaptureOutcome captureOutcome(const KeyChord& chord, const std::vector<KeyChord>& others)
{
    if (chord.keyCode == escapeKeyCode && !hasModifier(chord))
        return Cancelled{};
    if (auto message = rejection(chord, others))
        return Rejected{*message};
    return Accepted{chord};
}

CaptureOutcome captureOutcome(
    std::optional<std::uint32_t> keyCode, std::uint32_t modifiers, const std::vector<KeyChord>& others)
{
    if (!keyCode)
        return Rejected{QStringLiteral("Key not supported")};
    return captureOutcome(KeyChord{*keyCode, modifiers}, others);
}

} // namespace gloamer::ShortcutRules
