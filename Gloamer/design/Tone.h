#pragma once

#include <array>

namespace gloamer {

// The tones of a status mark (the settings window's status dot and badge).
enum class Tone { neutral, info, success, attention };

inline constexpr std::array<Tone, 4> allTones{Tone::neutral, Tone::info, Tone::success, Tone::attention};

} // namespace gloamer
