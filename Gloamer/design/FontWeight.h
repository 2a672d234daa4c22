#pragma once

#include <QFont>

namespace gloamer {

// The standard font weights callers ask for. A weight selects one of the shipped faces (AppFont);
// the Qt weight is used only for the system-font fallback.
enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

constexpr QFont::Weight qtWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::ultraLight:
        return QFont::ExtraLight;
    case FontWeight::thin:
        return QFont::Thin;
    case FontWeight::light:
        return QFont::Light;
    case FontWeight::regular:
        return QFont::Normal;
    case FontWeight::medium:
        return QFont::Medium;
    case FontWeight::semibold:
        return QFont::DemiBold;
    case FontWeight::bold:
        return QFont::Bold;
    case FontWeight::heavy:
        return QFont::ExtraBold;
    case FontWeight::black:
        return QFont::Black;
    }
    return QFont::Normal;
}

} // namespace gloamer
