#pragma once

#include <QColor>

#include <optional>

#include "design/RGBA.h"
#include "platform/Appearance.h"

namespace gloamer {

// One adaptive colour: a light and a dark variant, and for a few tokens separate variants for the
// increased-contrast setting. Qt has no dynamic colours, so views resolve a token against the current
// appearance each time they paint (and repaint on `Appearance::changed`).
struct SemanticToken {
    RGBA light;
    RGBA dark;
    std::optional<RGBA> lightHighContrast;
    std::optional<RGBA> darkHighContrast;

    struct Variant {
        bool dark = false;
        bool highContrast = false;
        bool operator==(const Variant&) const = default;
    };

    static constexpr Variant variant(const AppearanceState& appearance)
    {
        return Variant{appearance.isDark(), appearance.increasedContrast};
    }

    // A missing increased-contrast variant falls back to the plain variant of the same scheme.
    constexpr RGBA resolve(Variant v) const
    {
        if (v.dark)
            return v.highContrast && darkHighContrast ? *darkHighContrast : dark;
        return v.highContrast && lightHighContrast ? *lightHighContrast : light;
    }
    constexpr RGBA resolve(const AppearanceState& appearance) const { return resolve(variant(appearance)); }
    QColor color(const AppearanceState& appearance) const { return resolve(appearance).color(); }

    bool operator==(const SemanticToken&) const = default;
};

} // namespace gloamer
