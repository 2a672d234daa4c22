#include "design/TypeScale.h"

#include "design/AppFont.h"

namespace gloamer::TypeScale {

const std::array<StyleSpec, 12>& styles()
{
    static constexpr std::array<StyleSpec, 12> table{{
        {"paneTitle", 20, FontWeight::semibold, false, false},
        {"sectionHeader", 13, FontWeight::semibold, false, false},
        {"rowLabel", 13, FontWeight::regular, false, false},
        {"rowLabelMedium", 13, FontWeight::medium, false, false},
        {"rowLabelSemibold", 13, FontWeight::semibold, false, false},
        {"rowDetail", 11, FontWeight::regular, false, false},
        {"rowDetailTabular", 11, FontWeight::regular, false, true},
        {"rowLabelTabular", 13, FontWeight::regular, false, true},
        {"footer", 11, FontWeight::regular, false, false},
        {"footerSemibold", 11, FontWeight::semibold, false, false},
        {"badge", 11, FontWeight::medium, false, false},
        {"mono", 12, FontWeight::regular, true, false},
    }};
    return table;
}

const StyleSpec& styleSpec(Style style)
{
    return styles()[std::size_t(style)];
}

QFont font(FontLibrary& fonts, Style style)
{
    // The font cache already makes each of these once; asking it again is one locked lookup.
    const StyleSpec& s = styleSpec(style);
    return s.monospaced ? fonts.mono(s.size, s.weight) : fonts.ui(s.size, s.weight, s.tabularDigits);
}

} // namespace gloamer::TypeScale
