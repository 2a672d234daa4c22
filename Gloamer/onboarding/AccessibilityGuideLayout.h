#pragma once

#include <QRectF>

#include <optional>
#include <vector>

namespace gloamer {

// Where the guide stands beside the settings window, in the model's coordinates (bottom-left origin,
// y up): to its right, else to its left, else inside its bottom-right corner, always inside the
// screen; with no settings window, the top-right corner of the main screen.
namespace AccessibilityGuideLayout {

inline constexpr double width = 320;
inline constexpr double height = 212;
inline constexpr double gap = 14;
inline constexpr double topDrop = 56;
inline constexpr double screenInset = 14;
inline constexpr double cornerInset = 24;
inline constexpr QRectF fallbackArea{0, 0, 1440, 900};

// `visibleFrames`: every screen's visible area, the main screen first.
QRectF frame(const std::optional<QRectF>& settings, const std::vector<QRectF>& visibleFrames);

} // namespace AccessibilityGuideLayout

} // namespace gloamer
