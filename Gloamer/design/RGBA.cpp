#include "design/RGBA.h"

#include <algorithm>
#include <cmath>

namespace gloamer {

RGBA RGBA::fromHex(QStringView hex, double alpha)
{
    struct Units {
        QStringView text;
        qsizetype size() const { return text.size(); }
        char16_t operator[](std::size_t i) const { return text[qsizetype(i)].unicode(); }
    };
    return parse(Units{hex}, alpha);
}

RGBA RGBA::compositedOver(const RGBA& backdrop) const
{
    const RGBA& s = *this;
    const RGBA& b = backdrop;
    const double outAlpha = b.alpha >= 1 ? 1.0 : s.alpha + b.alpha * (1 - s.alpha);
    if (!(outAlpha > 0))
        return RGBA{0, 0, 0, 0};
    auto channel = [&](double sc, double bc) { return (sc * s.alpha + bc * b.alpha * (1 - s.alpha)) / outAlpha; };
    return RGBA{channel(s.red, b.red), channel(s.green, b.green), channel(s.blue, b.blue), outAlpha};
}

QColor RGBA::color() const
{
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(float(unit(red)), float(unit(green)), float(unit(blue)), float(unit(alpha)));
}

RGBA RGBA::fromColor(const QColor& color)
{
    if (!color.isValid())
        return RGBA{0, 0, 0, 0};
    float r = 0, g = 0, b = 0, a = 0;
    color.toRgb().getRgbF(&r, &g, &b, &a);
    return RGBA{r, g, b, a};
}

} // namespace gloamer
