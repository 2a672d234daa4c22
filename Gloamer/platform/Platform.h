#pragma once

namespace gloamer {

class AccessibilityTrust;
class AccessoryMode;
class Appearance;
class DefaultsDomain;
class FrontmostApplication;
class HotKeyRegistrar;
class KeySender;
class NotificationCenter;
class Pasteboard;
class Scheduler;
class Screens;
class SingleInstance;
class TextRecognitionEngine;
class TrayIcon;
class WindowPresenter;

// The operating-system objects handed to the application's logic: the live ones in the real program,
// simulated ones in tests. Nothing here is owned; whoever fills the bundle keeps the objects alive for
// as long as the logic that received it. A member left null is a service that is not available.
struct Platform {
    Scheduler* scheduler = nullptr;
    NotificationCenter* notifications = nullptr;
    // The application's own defaults domain.
    DefaultsDomain* defaults = nullptr;
    // The earlier product's defaults domain, read only, for the one-time carry-over; null when the
    // user never had it.
    const DefaultsDomain* legacyDefaults = nullptr;

    HotKeyRegistrar* hotKeys = nullptr;
    WindowPresenter* windows = nullptr;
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
};

} // namespace gloamer
