#pragma once

#include <QFont>

#include <array>
#include <string_view>

#include "design/FontWeight.h"

namespace gloamer {
class FontLibrary;
}

// The named text styles of the settings window and its controls (the panel header uses `badge`).
// Each is built once per font library, from the shipped faces, at first use.
namespace gloamer::TypeScale {

enum class Style {
    paneTitle,
    sectionHeader,
    rowLabel,
    rowLabelMedium,
    rowLabelSemibold,
    rowDetail,
    rowDetailTabular,
    rowLabelTabular,
    footer,
    footerSemibold,
    badge,
    mono,
};

struct StyleSpec {
    std::string_view name;
    double size = 0;
    FontWeight weight = FontWeight::regular;
    bool monospaced = false;
    bool tabularDigits = false;
};

// The table of styles, in enumeration order.
const std::array<StyleSpec, 12>& styles();
const StyleSpec& styleSpec(Style style);
// The font of a style from the library (cached; thread-safe).
QFont font(FontLibrary& fonts, Style style);

inline QFont paneTitle(FontLibrary& fonts)
{
    return font(fonts, Style::paneTitle);
}
inline QFont sectionHeader(FontLibrary& fonts)
{
    return font(fonts, Style::sectionHeader);
}
inline QFont rowLabel(FontLibrary& fonts)
{
    return font(fonts, Style::rowLabel);
}
inline QFont rowLabelMedium(FontLibrary& fonts)
{
    return font(fonts, Style::rowLabelMedium);
}
inline QFont rowLabelSemibold(FontLibrary& fonts)
{
    return font(fonts, Style::rowLabelSemibold);
}
inline QFont rowDetail(FontLibrary& fonts)
{
    return font(fonts, Style::rowDetail);
}
inline QFont rowDetailTabular(FontLibrary& fonts)
{
    return font(fonts, Style::rowDetailTabular);
}
inline QFont rowLabelTabular(FontLibrary& fonts)
{
    return font(fonts, Style::rowLabelTabular);
}
inline QFont footer(FontLibrary& fonts)
{
    return font(fonts, Style::footer);
}
inline QFont footerSemibold(FontLibrary& fonts)
{
    return font(fonts, Style::footerSemibold);
}
inline QFont badge(FontLibrary& fonts)
{
    return font(fonts, Style::badge);
}
inline QFont mono(FontLibrary& fonts)
{
    return font(fonts, Style::mono);
}

} // namespace gloamer::TypeScale
