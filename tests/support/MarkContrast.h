#pragma once

#include <QImage>
#include <QList>

#include <algorithm>
#include <cmath>
#include <functional>

namespace gloamer::test {

inline double relativeLuminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

inline double contrastRatio(QRgb a, QRgb b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far a mark drawn on a ground stands out from it where the eye finds its shape, at its edge: every
// line of pixels, across and down in both directions, that passes from the ground into the mark gives
// the most contrast its first three pixels in the mark reach against the ground beside them. A pixel
// that hardly differs from the ground (smoothing, or an outline in the ground's own shade) is not
// where the shape starts. The median of those; 1 when nothing stands out at all.
// `ground(x, y)` is the colour the panel has at a pixel of `shown` without the mark.
inline double edgeContrast(const QImage& shown, const std::function<QRgb(int, int)>& ground)
{
    constexpr double kSameAsGround = 1.5;
    QList<double> samples;
    const auto crossing = [&](int x0, int y0, int dx, int dy, int steps) {
        bool onGround = true;
        for (int i = 0, x = x0, y = y0; i < steps; ++i, x += dx, y += dy) {
            const bool groundHere = contrastRatio(shown.pixel(x, y), ground(x, y)) < kSameAsGround;
            if (onGround && !groundHere) {
                double best = 1;
                for (int k = 0; k < 3 && i + k < steps; ++k) {
                    const int px = x + k * dx, py = y + k * dy;
                    best = std::max(best, contrastRatio(shown.pixel(px, py), ground(px, py)));
                }
                samples << best;
            }
            onGround = groundHere;
        }
    };
    for (int y = 0; y < shown.height(); ++y) {
        crossing(0, y, 1, 0, shown.width());
        crossing(shown.width() - 1, y, -1, 0, shown.width());
    }
    for (int x = 0; x < shown.width(); ++x) {
        crossing(x, 0, 0, 1, shown.height());
        crossing(x, shown.height() - 1, 0, -1, shown.height());
    }
    if (samples.isEmpty())
        return 1;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace gloamer::test
