#pragma once

#include <QFont>

#include <array>
#include <string_view>

#include "design/FontWeight.h"

// The named text styles of the settings window and its controls (the panel header uses `badge`).
// Each is built once, from the shipped faces, at first use.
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
// The font of a style (cached; thread-safe).
QFont font(Style style);

inline QFont paneTitle() { return font(Style::paneTitle); }
inline QFont sectionHeader() { return font(Style::sectionHeader); }
inline QFont rowLabel() { return font(Style::rowLabel); }
inline QFont rowLabelMedium() { return font(Style::rowLabelMedium); }
inline QFont rowLabelSemibold() { return font(Style::rowLabelSemibold); }
inline QFont rowDetail() { return font(Style::rowDetail); }
inline QFont rowDetailTabular() { return font(Style::rowDetailTabular); }
inline QFont rowLabelTabular() { return font(Style::rowLabelTabular); }
inline QFont footer() { return font(Style::footer); }
inline QFont footerSemibold() { return font(Style::footerSemibold); }
inline QFont badge() { return font(Style::badge); }
inline QFont mono() { return font(Style::mono); }

} // namespace gloamer::TypeScale
