#pragma once

#include "model/ClipItem.h"
#include "model/SecretVerdict.h"

namespace gloamer {

class ClipStore;
class FolderStore;
class PanelActions;
class SecretChoiceStore;

// The user's secret choice for a clip, applied everywhere the clip is stored.
namespace SecretChoiceAction {

// The verdict the choice gives the clip: its own with the choice set, or, for a clip that has none,
// a score of 0 assessed later by the current model.
SecretVerdict verdict(SecretChoice choice, const ClipItem& item);

// Sets the verdict on the history clip and every folder copy. "Not secret" remembers the value's
// fingerprint; "secret" forgets that and the value as a learned suggestion. `choices` and `actions`
// may be null (a panel without capture, or without the application).
void apply(SecretChoice choice, const ClipItem& item, ClipStore& history, FolderStore& folders,
    SecretChoiceStore* choices, PanelActions* actions);

} // namespace SecretChoiceAction

} // namespace gloamer
