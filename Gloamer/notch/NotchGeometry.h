#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "platform/Screens.h"

namespace gloamer {

class FontLibrary;

// The collapsed island's size. X11 screens have no camera housing: the island starts as tall as a
// panel across the top of the screen (its strut; 0 without one) and 190 points wide.
struct NotchMetrics {
    static constexpr double defaultWidth = 190;

    double notchHeight = 0;
    double notchWidth = defaultWidth;

    static NotchMetrics forScreen(const ScreenInfo& screen);
    bool operator==(const NotchMetrics&) const = default;
};

// Sizes of the island, measured once per show; the rest is arithmetic on the state.
namespace NotchIslandLayout {

inline constexpr double arrowsWidth = 68;

struct Widths {
    double total = 0; // the full width, arrows included when asked for
    double valueZone = 0; // the value column
    bool operator==(const Widths&) const = default;
};

Widths layout(FontLibrary& fonts, const QStringList& candidates, const QStringList& keycapSymbols, bool arrows);
// The widest action label and room for the row around it; measured once per process.
double labelZoneWidth(FontLibrary& fonts);

bool showsArrows(bool arrowsLive, qsizetype count);
double expandedHeight(double notchHeight, qsizetype count, bool hovering, bool actionHovered);
double islandWidth(double expandedWidth, bool arrowsReserved, bool showsArrows, qsizetype count, bool hovering,
    bool actionHovered, double labelZoneWidth);

// How many leading characters of `text` the typed prefix covers (case-insensitive, at the start); 0
// when it does not match.
qsizetype highlightedLength(const QString& text, const QString& typed);

} // namespace NotchIslandLayout

// Scrolling over the island steps through the values: a wheel one step per notch (120 of summed
// angle), a touchpad one step per 22 points of a gesture; momentum is ignored. Scrolling up or left
// (negative) steps forward.
class NotchScrollStepper {
public:
    enum class Phase { none, began, changed, ended, cancelled, momentum };

    // A wheel event without pixel deltas; its dominant axis counts.
    int wheel(double angleX, double angleY);
    // A touchpad event with pixel deltas.
    int pixels(double dx, double dy, Phase phase);

private:
    double m_angle = 0;
    double m_points = 0;
};

} // namespace gloamer
