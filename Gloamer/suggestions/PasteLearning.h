#pragma once

#include "platform/GlobalKeyMonitor.h"

#include <QLatin1StringView>
#include <QString>

#include <optional>

namespace gloamer {

// What the clipboard holds at the moment the user pastes, as far as learning from it goes.
struct PasteClipboard {
    bool capturePaused = false;
    // The last copy was not captured (it came from an ignored application).
    bool lastCopySuppressed = false;
    // Concealed, transient or auto-generated markers.
    bool hasPrivacyMarker = false;
    bool fromOtherDevice = false;
    std::optional<QString> text;
};

enum class PasteSkip { extraModifier, ownPaste, pausedOrIgnored, privacyMarker, noText, secret };

// Whether the user's own Control+V may teach the focused field the clipboard's text. Pure.
namespace PasteLearning {

// The log line of a skip; the extra-modifier skip is silent (nothing).
std::optional<QLatin1StringView> logLine(PasteSkip skip);

// `ownPaste`: the program itself is typing or pasting. The text is the one to learn when nothing
// applies.
std::optional<PasteSkip> skipReason(const PasteKeyPress& press, bool ownPaste, const PasteClipboard& clipboard);

} // namespace PasteLearning

} // namespace gloamer
