#include "suggestions/PasteLearning.h"

#include "rules/SecretModel.h"
#include "suggestions/LearnedValues.h"

namespace gloamer::PasteLearning {

std::optional<QLatin1StringView> logLine(PasteSkip skip)
{
    switch (skip) {
    case PasteSkip::extraModifier:
        return std::nullopt;
    case PasteSkip::ownPaste:
        return QLatin1StringView("skip: our own synthetic paste");
    case PasteSkip::pausedOrIgnored:
        return QLatin1StringView("skip: capture paused / clipboard from an ignored app");
    case PasteSkip::privacyMarker:
        return QLatin1StringView("skip: concealed/transient pasteboard marker");
    case PasteSkip::noText:
        return QLatin1StringView("skip: no text on clipboard");
    case PasteSkip::secret:
        return QLatin1StringView("skip: value might be a secret");
    }
    return std::nullopt;
}

std::optional<PasteSkip> skipReason(const PasteKeyPress& press, bool ownPaste, const PasteClipboard& clipboard)
{
    if (press.shift || press.alt || press.super)
        return PasteSkip::extraModifier;
    if (ownPaste)
        return PasteSkip::ownPaste;
    if (clipboard.capturePaused || clipboard.lastCopySuppressed)
        return PasteSkip::pausedOrIgnored;
    if (clipboard.hasPrivacyMarker)
        return PasteSkip::privacyMarker;
    if (!clipboard.text || clipboard.text->isEmpty())
        return PasteSkip::noText;
    SecretContext context;
    context.fromOtherDevice = clipboard.fromOtherDevice;
    if (LearnedValues::isOverLengthLimit(*clipboard.text) || SecretModel::assess(*clipboard.text, context).score >= 30)
        return PasteSkip::secret;
    return std::nullopt;
}

} // namespace gloamer::PasteLearning
