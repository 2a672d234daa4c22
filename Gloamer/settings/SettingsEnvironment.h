#pragma once

#include "design/SemanticToken.h"
#include "design/TypeScale.h"
#include "platform/Appearance.h"

#include <QIcon>
#include <QPalette>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;

namespace gloamer {

class AccessibilityTrust;
class Announcer;
class AppUpdater;
class ClipStore;
class FontLibrary;
class HotKeyManager;
class KeyboardGrab;
class LoginItemService;
class NotificationCenter;
class SemanticRoleStore;
class SettingsStore;
class SuggestionStore;
class TagStore;

// One running application as the settings see it.
struct RunningAppInfo {
    std::optional<QString> bundleID;
    std::optional<QString> name;
    bool isRegular = false; // has windows of its own in the taskbar
    bool operator==(const RunningAppInfo&) const = default;
};

// What the settings may ask of the application. An empty action is one the application does not
// offer (yet); the row that would call it is not drawn. Main thread only.
struct SettingsActions {
    std::function<void(const QString& location)> openSystemSettings;
    std::function<void(const QUrl& url)> openURL;
    std::function<void()> showOnboarding;
    std::function<void()> allowAccessibility;
    std::function<bool()> accessibilityTrusted;
    std::function<void()> exportBackup;
    std::function<void()> importBackup;
    std::function<void()> reportBug;
    std::function<void()> saveDebugLogs;

    // Every action present and doing nothing; never trusted.
    static SettingsActions inert();
};

// Installed and running applications, for the ignored-apps list and learned-value details.
struct SettingsAppDirectory {
    std::function<std::optional<QIcon>(const std::optional<QString>& bundleID)> icon;
    std::function<std::optional<QString>(const QString& bundleID)> displayName;
    std::function<std::vector<RunningAppInfo>()> runningApps;

    // No icon, no name, no running application.
    static SettingsAppDirectory inert();
};

// The stores the panes read whenever they are drawn and write straight back. Null: not available
// (the panes leave out what needs it).
struct SettingsStores {
    SettingsStore* settings = nullptr;
    ClipStore* clips = nullptr;
    TagStore* tags = nullptr;
    SuggestionStore* suggestions = nullptr;
    SemanticRoleStore* roles = nullptr;
    HotKeyManager* hotKeys = nullptr;
};

// Fonts and colours of the window, following the desktop's appearance.
struct SettingsLook {
    FontLibrary* fonts = nullptr;
    Appearance* appearance = nullptr;

    AppearanceState state() const { return appearance ? appearance->current() : AppearanceState{}; }
    QColor color(const SemanticToken& token) const { return token.color(state()); }
    QFont font(TypeScale::Style style) const;
    // The colours the style's own controls (push buttons, menus, sliders, fields) draw with, from the
    // same tokens as the kit, so they follow the window's appearance rather than the desktop theme's.
    QPalette palette(const QPalette& base) const;
};

// Everything the settings window reaches the application and the desktop through, built once by the
// host and handed to every pane with the sub-page opener. Nothing here is owned.
struct SettingsEnvironment {
    SettingsActions actions;
    SettingsAppDirectory directory;
    // Null: updates are disabled (no Updates section).
    AppUpdater* updater = nullptr;
    LoginItemService* loginItems = nullptr;
    SettingsStores stores;
    SettingsLook look;
    // "Gloamer.settingsWillShow" and the other application notifications; null: none arrive.
    NotificationCenter* notifications = nullptr;
    // Announces trust changes; null: the badge follows only refreshes.
    AccessibilityTrust* trust = nullptr;
    // Whether a screen reader runs (remove buttons then always show).
    std::function<bool()> screenReaderEnabled;
    // The size of everything in the data directory; called on a worker thread.
    std::function<qint64()> measureDataDirectory;
    // The keyboard the shortcut recorder takes while it records; null: recording is not possible.
    KeyboardGrab* keyboard = nullptr;
    // The stored key code of a pressed key (the hot keys' one key table); nothing for other keys.
    std::function<std::optional<std::uint32_t>(const QKeyEvent&)> keyCodeOf;
    // The program's own desktop-entry id, never offered as an application to ignore.
    std::optional<QString> ownBundleID;
    // Where update checks would go, named in the Updates footer.
    QString updateHost = QStringLiteral("updates.brackenloft.com");
    // Speaks what a control did where the keyboard stays put (a shortcut being recorded, a refusal
    // written beside a control); null: nothing is spoken.
    Announcer* announcer = nullptr;

    void announce(const QString& text) const;

    // Inert actions and directory, a login item that never changes, updates disabled, no stores.
    static SettingsEnvironment inert();
};

} // namespace gloamer
