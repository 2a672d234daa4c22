#include "design/Semantic.h"

namespace gloamer::Semantic {

const std::array<NamedToken, 36>& allTokens()
{
    static const std::array<NamedToken, 36> tokens{{
        {"windowBackground", &windowBackground},
        {"sidebarBackground", &sidebarBackground},
        {"groupBackground", &groupBackground},
        {"groupStroke", &groupStroke},
        {"windowStroke", &windowStroke},
        {"textPrimary", &textPrimary},
        {"textSecondary", &textSecondary},
        {"accentText", &accentText},
        {"accentFill", &accentFill},
        {"onAccent", &onAccent},
        {"accentSoft", &accentSoft},
        {"successText", &successText},
        {"successSoft", &successSoft},
        {"attentionText", &attentionText},
        {"attentionSoft", &attentionSoft},
        {"dangerText", &dangerText},
        {"neutralSoft", &neutralSoft},
        {"separator", &separator},
        {"controlFill", &controlFill},
        {"controlFillHover", &controlFillHover},
        {"switchTrackOff", &switchTrackOff},
        {"panelTint", &panelTint},
        {"cardBackground", &cardBackground},
        {"fieldBackground", &fieldBackground},
        {"ghostCard", &ghostCard},
        {"suggestionStroke", &suggestionStroke},
        {"cardShadow", &cardShadow},
        {"cardShadowLifted", &cardShadowLifted},
        {"scrim", &scrim},
        {"clipLink", &clipLink},
        {"clipKey", &clipKey},
        {"clipAddress", &clipAddress},
        {"clipNumber", &clipNumber},
        {"clipEmail", &clipEmail},
        {"clipText", &clipText},
        {"clipCommand", &clipCommand},
    }};
    return tokens;
}

SemanticToken clipColor(ClipCategory category)
{
    switch (category) {
    case ClipCategory::links:
        return clipLink;
    case ClipCategory::keys:
        return clipKey;
    case ClipCategory::addresses:
        return clipAddress;
    case ClipCategory::numbers:
        return clipNumber;
    case ClipCategory::emails:
        return clipEmail;
    case ClipCategory::commands:
        return clipCommand;
    case ClipCategory::text:
        return clipText;
    }
    return clipText;
}

} // namespace gloamer::Semantic
