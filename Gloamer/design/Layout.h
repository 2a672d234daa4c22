#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

class QScreen;

// Placing a new window in the middle of a screen.
namespace gloamer::Layout {

// The area used when no screen exists at all.
inline constexpr QRectF fallbackArea{0, 0, 1440, 900};

// A window of `size` centred in `area` (a screen's available geometry). No rounding and no clamping:
// a window larger than the area extends beyond it equally on both sides.
QRectF centeredFrame(const QSizeF& size, const std::optional<QRectF>& area);

// A window of `size`, made no wider and no taller than `area`, centred in it: a window that would not
// fit a small screen is shrunk to it rather than run off its edges (its content then scrolls).
QRectF fittedFrame(const QSizeF& size, const std::optional<QRectF>& area);

// Centred on the available geometry of `screen`; with none, of the primary screen, else of the first
// screen; with no screen at all, on `fallbackArea`. Main thread.
QRectF centeredFrame(const QSizeF& size, const QScreen* screen = nullptr);

} // namespace gloamer::Layout
