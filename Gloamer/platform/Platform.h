#pragma once

namespace gloamer {

class AccessibilityGrantSystem;
class Accessibility;
class AccessibilityTrust;
class AccessoryMode;
class Announcer;
class Appearance;
class ClipboardReader;
class Compositor;
class ApplicationDirectory;
class DefaultsDomain;
class DesktopServices;
class Dialogs;
class FrontmostApplication;
class GlobalKeyMonitor;
class Haptics;
class HotKeyRegistrar;
class KeySender;
class KeyboardLayouts;
class KeyboardGrab;
class LoginItemService;
class NotificationCenter;
class Pasteboard;
class Scheduler;
class Screens;
class ScreenCapture;
class SingleInstance;
class TextRecognitionEngine;
class TrayIcon;
class WindowPresenter;

// The operating-system objects handed to the application's logic: the live ones in the real program,
// simulated ones in tests. Nothing here is owned; whoever fills the bundle keeps the objects alive for
// as long as the logic that received it.
//
// The references are the services the application cannot run without. The pointers are services a
// desktop may lack (no tray, no clipboard owner, no recognition engine...); a null one is a service
// that is not available, and every user of it says what it does without.
struct Platform {
    Scheduler& scheduler;
    // The application's notifications ("Gloamer.panelWillShow" and the rest) are posted here.
    NotificationCenter& notifications;
    // The application's own defaults domain.
    DefaultsDomain& defaults;
    HotKeyRegistrar& hotKeys;
    WindowPresenter& windows;

    // The earlier product's defaults domain, read only, for the one-time carry-over; null when the
    // user never had it.
    const DefaultsDomain* legacyDefaults = nullptr;
    // The installed applications (icons and names of the source applications); null: every lookup
    // misses.
    const ApplicationDirectory* applications = nullptr;
    Screens* screens = nullptr;
    Appearance* appearance = nullptr;
    TrayIcon* tray = nullptr;
    AccessoryMode* accessory = nullptr;
    SingleInstance* singleInstance = nullptr;

    FrontmostApplication* frontmost = nullptr;
    Pasteboard* pasteboard = nullptr;
    KeySender* keys = nullptr;
    TextRecognitionEngine* textRecognition = nullptr;
    AccessibilityTrust* accessibilityTrust = nullptr;
    // What the accessibility grant asks of the desktop; null: no onboarding.
    AccessibilityGrantSystem* accessibilityGrant = nullptr;
    Haptics* haptics = nullptr;
    // The keyboard's layouts, through which key events get their key code (CarbonKeys::keyCodeOf);
    // null: every key goes by its Qt key.
    const KeyboardLayouts* keyboardLayouts = nullptr;
    // Spoken announcements; null: none are made.
    Announcer* announcer = nullptr;
    // Other applications' fields; null: no field is ever read, learned into or filled.
    Accessibility* accessibility = nullptr;
    // The user's own Control+V in other applications; null: pastes teach nothing.
    GlobalKeyMonitor* keyMonitor = nullptr;
    // The clipboard read off the main thread; null: only what the capture monitor last saw is known.
    ClipboardReader* clipboardReader = nullptr;
    // The primary selection (the text last highlighted) and its reader, for the terminals that paste
    // only it; null: those get the clipboard's paste keys.
    Pasteboard* primarySelection = nullptr;
    ClipboardReader* primarySelectionReader = nullptr;
    // Links, the file manager and the desktop's accessibility settings.
    DesktopServices* desktop = nullptr;
    // The whole keyboard, taken while a shortcut is recorded.
    KeyboardGrab* keyboardGrab = nullptr;
    // Opening at login.
    LoginItemService* loginItems = nullptr;
    // File pickers, confirmations, alerts and the progress dialog of backups and bug reports; null:
    // neither is offered.
    Dialogs* dialogs = nullptr;
    // The region the user drags out for a bug report's screenshot; null: no bug reports.
    ScreenCapture* screenCapture = nullptr;
    // Whether a compositing manager draws the screen, and the input shapes of windows with soft edges;
    // null: nothing composites.
    Compositor* compositor = nullptr;
};

} // namespace gloamer
