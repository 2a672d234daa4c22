#include "notch/NotchGeometry.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "design/AppFont.h"
#include "design/Keycaps.h"
#include "notch/NotchArrowRules.h"
#include "notch/NotchIslandTexts.h"

namespace gloamer {

NotchMetrics NotchMetrics::forScreen(const ScreenInfo& screen)
{
    // Model frames grow upwards: a top panel's strut is what the visible frame leaves out at the top.
    const double strut = screen.frame.bottom() - screen.visibleFrame.bottom();
    return NotchMetrics{std::max(0.0, strut), defaultWidth};
}

namespace NotchIslandLayout {

Widths layout(FontLibrary& fonts, const QStringList& candidates, const QStringList& keycapSymbols, bool arrows)
{
    const QFontMetricsF metrics(fonts.ui(15, FontWeight::medium, false));
    double widest = 0;
    for (const QString& value : candidates)
        widest = std::max(widest, metrics.horizontalAdvance(NotchArrowRules::cut(value)));
    const double valueZone = candidates.isEmpty() ? 0 : std::ceil(widest);
    double total = std::ceil(Keycaps::totalWidth(fonts, keycapSymbols) + valueZone + 52 + 12 + 22) + 2;
    if (arrows)
        total += arrowsWidth;
    return Widths{total, valueZone};
}

double labelZoneWidth(FontLibrary& fonts)
{
    static const double width = [&fonts] {
        const QFontMetricsF metrics(fonts.ui(12, FontWeight::medium, false));
        double widest = 0;
        for (const QString& label : NotchIslandTexts::actionLabels())
            widest = std::max(widest, metrics.horizontalAdvance(label));
        return std::ceil(widest) + 44;
    }();
    return width;
}

bool showsArrows(bool arrowsLive, qsizetype count)
{
    return arrowsLive && count > 1;
}

double expandedHeight(double notchHeight, qsizetype count, bool hovering, bool actionHovered)
{
    double height = notchHeight + 46;
    if (count >= 2)
        height += 14;
    if (hovering)
        height += 34;
    if (actionHovered)
        height += 20;
    return height;
}

double islandWidth(double expandedWidth, bool arrowsReserved, bool showsArrows, qsizetype count, bool hovering,
    bool actionHovered, double labelZoneWidth)
{
    double width = expandedWidth;
    if (arrowsReserved && !showsArrows)
        width -= arrowsWidth;
    if (count >= 2)
        width = std::max(width, double(count) * 15);
    if (hovering)
        width = std::max(width, actionHovered ? labelZoneWidth : 150.0);
    return width;
}

qsizetype highlightedLength(const QString& text, const QString& typed)
{
    if (typed.isEmpty() || !text.startsWith(typed, Qt::CaseInsensitive))
        return 0;
    return typed.size();
}

} // namespace NotchIslandLayout

int NotchScrollStepper::wheel(double angleX, double angleY)
{
    const double delta = std::abs(angleY) > std::abs(angleX) ? angleY : angleX;
    if (delta == 0)
        return 0;
    m_angle += delta;
    int steps = 0;
    while (m_angle <= -120) {
        m_angle += 120;
        ++steps;
    }
    while (m_angle >= 120) {
        m_angle -= 120;
        --steps;
    }
    return steps;
}

int NotchScrollStepper::pixels(double dx, double dy, Phase phase)
{
    if (phase == Phase::momentum)
        return 0;
    if (phase == Phase::began)
        m_points = 0;
    const double delta = std::abs(dy) > std::abs(dx) ? dy : dx;
    int step = 0;
    if (delta != 0) {
        m_points += delta;
        if (m_points <= -22) {
            step = +1;
            m_points = 0;
        } else if (m_points >= 22) {
            step = -1;
            m_points = 0;
        }
    }
    if (phase == Phase::ended || phase == Phase::cancelled)
        m_points = 0;
    return step;
}

} // namespace gloamer
