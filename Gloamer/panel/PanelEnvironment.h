#pragma once

#include <QString>

#include <functional>

namespace gloamer {

class AccessibilityTrust;
class Announcer;
class AppIconProvider;
class Appearance;
class ClipImageStore;
class ClipStore;
class ClipboardMonitor;
class FolderStore;
class FontLibrary;
class Haptics;
class KeyboardLayouts;
class NotificationCenter;
class PanelActions;
class Paster;
class Scheduler;
class SecretChoiceStore;
class SettingsStore;
class SuggestionSource;
class TagStore;

// Everything the clipboard panel works with, handed down by the clipboard module. Nothing is owned;
// the module keeps every object alive while the panel lives. The stores, settings, scheduler,
// notifications and appearance are always given; the capture members are null when the module has no
// capture (then the actions needing them do nothing), and the rest may be null in tests.
struct PanelEnvironment {
    ClipStore* store = nullptr;
    TagStore* tagStore = nullptr;
    FolderStore* folderStore = nullptr;
    SettingsStore* settings = nullptr;
    // The pictures of image clips (decoded through its cache) and the source applications' icons.
    ClipImageStore* images = nullptr;
    AppIconProvider* icons = nullptr;
    // The fonts every panel text is set in; without it the platform's default face stands in.
    FontLibrary* fonts = nullptr;

    Scheduler* scheduler = nullptr;
    NotificationCenter* notifications = nullptr;
    Appearance* appearance = nullptr;
    AccessibilityTrust* accessibilityTrust = nullptr;
    // Speaks the outcome of what the user did (a search's count, a delete, an undo...) to a screen
    // reader; null: nothing is spoken.
    Announcer* announcer = nullptr;

    PanelActions* actions = nullptr;
    SuggestionSource* suggestions = nullptr;
    Haptics* haptics = nullptr;
    // Gives key events their key code (CarbonKeys::keyCodeOf); null: keys go by their Qt key.
    const KeyboardLayouts* keyboardLayouts = nullptr;
    // The folder the stores write to, named by the save warning.
    QString dataDirectory;
    // The magic-paste chord as the suggestion card shows it ("Ctrl+Alt+V"), asked each time the card is
    // drawn: the user may record another one while the panel stays built. The hot keys live above the
    // panel. Empty: no chord shown.
    std::function<QString()> magicPasteChord;
    // A store failed to save before the panel was built: its header warns from the first showing.
    bool saveFailed = false;

    ClipboardMonitor* monitor = nullptr;
    Paster* paster = nullptr;
    SecretChoiceStore* secretChoices = nullptr;
};

} // namespace gloamer
