#pragma once

#include <QString>

#include <array>
#include <string_view>

#include "design/RGBA.h"

// Fixed colours that do not follow the appearance. Their text colours are light, for the dark
// surfaces of the onboarding window, the permission guide and the Fill All panel.
namespace gloamer::Palette {

inline constexpr RGBA panelBase = RGBA::fromHex("3c3c47", 1);
inline constexpr RGBA panelStroke{1, 1, 1, 0.12};
inline constexpr RGBA cardFill = RGBA::fromHex("26262d", 0.86);
inline constexpr RGBA selection = RGBA::fromHex("0a84ff", 1);
inline constexpr RGBA success = RGBA::fromHex("30d158", 1);
inline constexpr RGBA danger = RGBA::fromHex("ff453a", 1);
inline constexpr RGBA warning = RGBA::fromHex("ffb020", 1);
inline constexpr RGBA textPrimary{1, 1, 1, 0.95};
inline constexpr RGBA textSecondary = RGBA::fromHex("ebebf5", 0.58);
inline constexpr RGBA textTertiary = RGBA::fromHex("ebebf5", 0.34);
// Under increased contrast the quieter texts, and the marks drawn in their colour, stand out from the
// panel as text must (4.5:1 and more), still a step apart from each other.
inline constexpr RGBA textSecondaryHighContrast = RGBA::fromHex("ebebf5", 0.90);
inline constexpr RGBA textTertiaryHighContrast = RGBA::fromHex("ebebf5", 0.78);

// Handed out in turn to new folders and tags; the hex string itself is what they store.
inline constexpr std::array<std::string_view, 8> tagPalette{
    "5e9eff", "ff6482", "30d158", "ffd60a", "bf5af2", "ff9f0a", "64d2ff", "ff453a"};

// The colour a new folder (tag) stores, given how many folders (tags) exist before it is added.
QString tagColorHex(qsizetype existingCount);

} // namespace gloamer::Palette
