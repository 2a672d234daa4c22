#pragma once

#include "model/ClipItem.h"
#include "model/SecretVerdict.h"
#include "model/Tag.h"

#include <QString>

#include <optional>

namespace gloamer {

class ClipboardViewModel;

// What the panel does to clips: every change goes through a store call and reaches the history and
// each folder copy of the clip alike; the panel never writes a file or the clipboard itself. The
// clip given is the card's value at the moment it was built: changes act on the stores by its id, so
// what changed in a store since is kept; copy, paste and delete use the value as given.
// Main thread only.
class ClipActions {
public:
    explicit ClipActions(ClipboardViewModel& model);

    // Pastes the clip into the window the user came from. A text clip below the masked tier is
    // recorded for learning first. Without capture nothing happens.
    void activate(const ClipItem& item);
    // Puts the clip back on the clipboard as the newest copy, without pasting; the panel stays.
    void copy(const ClipItem& item);
    // Puts the clip's recognised text on the clipboard as plain text; the history is not touched.
    void copyText(const ClipItem& item);
    // From the history, or only from the active folder while one is shown; the selection moves to
    // the clip now in its place.
    void remove(const ClipItem& item);
    // Applies an inline edit: a text that differs once both are trimmed replaces the content (as
    // typed), a different title replaces the title; nothing changed ends the edit without a save.
    void commitEdit(const ClipItem& item, const QString& newContent, const std::optional<QString>& newTitle);
    void createTag(const QString& name, const ClipItem& item);
    void toggleTag(const Tag& tag, const ClipItem& item);
    void applySecretChoice(SecretChoice choice, const ClipItem& item);

private:
    ClipboardViewModel& m_model;
};

} // namespace gloamer
