#pragma once

#include <array>
#include <string_view>

#include "model/ClipItem.h"
#include "design/SemanticToken.h"

// The colour vocabulary of every view that follows the desktop appearance. Every variant is a
// six-digit hex and an alpha; the tokens are compile-time constants, so there is nothing to build
// or lock at run time.
namespace gloamer::Semantic {

namespace detail {
constexpr RGBA hex(std::string_view h, double a)
{
    return RGBA::fromHex(h, a);
}
constexpr SemanticToken token(std::string_view l, double la, std::string_view d, double da)
{
    return SemanticToken{hex(l, la), hex(d, da), std::nullopt, std::nullopt};
}
constexpr SemanticToken token(std::string_view l, double la, std::string_view d, double da, std::string_view lhc,
    double lhca, std::string_view dhc, double dhca)
{
    return SemanticToken{hex(l, la), hex(d, da), hex(lhc, lhca), hex(dhc, dhca)};
}
} // namespace detail

using detail::token;

inline constexpr SemanticToken windowBackground = token("f3f3f6", 1, "1c1c23", 1);
inline constexpr SemanticToken sidebarBackground = token("e8e8ee", 1, "24242d", 1);
inline constexpr SemanticToken groupBackground = token("ffffff", 1, "2a2a33", 1);
inline constexpr SemanticToken groupStroke = token("000000", 0.06, "ffffff", 0.05, "000000", 0.28, "ffffff", 0.30);
inline constexpr SemanticToken windowStroke = token("000000", 0.14, "ffffff", 0.12, "000000", 0.40, "ffffff", 0.40);
inline constexpr SemanticToken textPrimary = token("1c1c22", 1, "f4f4f8", 1, "000000", 1, "ffffff", 1);
inline constexpr SemanticToken textSecondary = token("3c3c43", 0.78, "ebebf5", 0.64, "3c3c43", 0.92, "ebebf5", 0.86);
inline constexpr SemanticToken accentText = token("1752c6", 1, "78aeff", 1, "0f3f9e", 1, "a8c9ff", 1);
inline constexpr SemanticToken accentFill = token("2a6fe6", 1, "3370e6", 1);
inline constexpr SemanticToken onAccent = token("ffffff", 1, "ffffff", 1);
inline constexpr SemanticToken accentSoft = token("2a6fe6", 0.10, "5e9eff", 0.18);
inline constexpr SemanticToken successText = token("13722f", 1, "3fd46a", 1);
inline constexpr SemanticToken successSoft = token("34c759", 0.16, "30d158", 0.16);
inline constexpr SemanticToken attentionText = token("9a5800", 1, "ffb547", 1);
inline constexpr SemanticToken attentionSoft = token("ff9f0a", 0.16, "ffb020", 0.16);
inline constexpr SemanticToken dangerText = token("c8102e", 1, "ff7a70", 1);
inline constexpr SemanticToken neutralSoft = token("000000", 0.06, "ffffff", 0.08);
inline constexpr SemanticToken separator = token("000000", 0.09, "ffffff", 0.09, "000000", 0.30, "ffffff", 0.30);
inline constexpr SemanticToken controlFill = token("000000", 0.06, "ffffff", 0.09);
inline constexpr SemanticToken controlFillHover = token("000000", 0.09, "ffffff", 0.13);
// A switch's track while off: under increased contrast it stands out from its row by 3:1 and more, and
// its white knob from it.
inline constexpr SemanticToken switchTrackOff = token("000000", 0.09, "ffffff", 0.13, "000000", 0.55, "ffffff", 0.45);
inline constexpr SemanticToken panelTint = token("f6f6fa", 1, "1c1c23", 1);
inline constexpr SemanticToken cardBackground = token("ffffff", 0.92, "2a2a32", 0.94);
inline constexpr SemanticToken fieldBackground = token("ffffff", 0.85, "2a2a32", 0.85);
inline constexpr SemanticToken ghostCard = token("ffffff", 0.50, "2a2a32", 0.50);
inline constexpr SemanticToken suggestionStroke = token("2a6fe6", 0.30, "5e9eff", 0.35);
inline constexpr SemanticToken cardShadow = token("1e1e3c", 0.10, "000000", 0.35);
inline constexpr SemanticToken cardShadowLifted = token("1e1e3c", 0.18, "000000", 0.50);
inline constexpr SemanticToken scrim = token("000000", 0.72, "000000", 0.72);
inline constexpr SemanticToken clipLink = token("1752c6", 1, "6ea6ff", 1);
inline constexpr SemanticToken clipKey = token("8f5f00", 1, "ffd60a", 1);
inline constexpr SemanticToken clipAddress = token("13722f", 1, "3fd46a", 1);
inline constexpr SemanticToken clipNumber = token("8a3fc0", 1, "c77dff", 1);
inline constexpr SemanticToken clipEmail = token("c21f4c", 1, "ff7a96", 1);
inline constexpr SemanticToken clipText = token("5d636c", 1, "a4aab3", 1);
inline constexpr SemanticToken clipCommand = token("0b6b73", 1, "4fd2db", 1);

struct NamedToken {
    std::string_view name;
    const SemanticToken* token;
};

// Every token with its name, in the order above (for swatches and diagnostics).
const std::array<NamedToken, 36>& allTokens();

// The colour of a clip category.
SemanticToken clipColor(ClipCategory category);

} // namespace gloamer::Semantic
