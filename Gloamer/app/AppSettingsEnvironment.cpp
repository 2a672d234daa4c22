#include "app/AppSettingsEnvironment.h"

#include "app/AppDelegate.h"
#include "core/AppIconProvider.h"
#include "platform/AccessibilityTrust.h"
#include "platform/DesktopServices.h"
#include "platform/FrontmostApplication.h"
#include "platform/HotKeyRegistrar.h"
#include "services/AppUpdater.h"
#include "services/BackupService.h"

#include <QPointer>

namespace gloamer {

namespace {
SettingsActions liveActions(AppDelegate& delegate, const Platform& platform)
{
    SettingsActions actions;
    QPointer<AppDelegate> app(&delegate);
    // Both take the onboarding road: its window says the switch is session-wide before Allow sets it.
    actions.showOnboarding = [app] {
        if (app)
            app->showOnboarding();
    };
    actions.allowAccessibility = [app] {
        if (app)
            app->allowAccessibility();
    };
    if (DesktopServices* desktop = platform.desktop) {
        if (desktop->canOpenAccessibilitySettings())
            actions.openSystemSettings = [desktop](const QString& location) {
                if (location == QStringLiteral("accessibility"))
                    desktop->openAccessibilitySettings();
            };
        actions.openURL = [desktop](const QUrl& url) { desktop->openURL(url); };
    }
    if (AccessibilityTrust* trust = platform.accessibilityTrust) {
        QPointer<AccessibilityTrust> held(trust);
        actions.accessibilityTrusted = [held] { return held && held->isTrusted(); };
    } else {
        actions.accessibilityTrusted = [] { return false; };
    }
    return actions;
}
} // namespace

SettingsEnvironment makeSettingsEnvironment(AppDelegate& delegate)
{
    const AppEnvironment& app = delegate.environment();
    const Platform& platform = app.platform;
    SettingsEnvironment environment;
    environment.actions = liveActions(delegate, platform);
    QPointer<AppDelegate> self(&delegate);
    const auto call = [self](void (AppDelegate::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };
    environment.actions.saveDebugLogs = call(&AppDelegate::exportDebugLogs);
    if (platform.dialogs) {
        environment.actions.exportBackup = call(&AppDelegate::exportData);
        environment.actions.importBackup = call(&AppDelegate::importData);
        if (platform.screenCapture && platform.desktop)
            environment.actions.reportBug = call(&AppDelegate::showBugReport);
    }
    AppIconProvider* icons = &app.appIcons;
    FrontmostApplication* frontmost = platform.frontmost;
    environment.directory = SettingsAppDirectory{
        .icon = [icons](const std::optional<QString>& id) { return icons->icon(id); },
        .displayName = [icons](const QString& id) { return icons->displayName(id); },
        .runningApps =
            [frontmost] {
                std::vector<RunningAppInfo> apps;
                if (frontmost)
                    for (const RunningApplication& app : frontmost->runningApplications())
                        apps.push_back(RunningAppInfo{
                            app.bundleID, app.name.isEmpty() ? std::nullopt : std::optional<QString>(app.name), true});
                return apps;
            },
    };
    environment.updater = &delegate.updater();
    environment.loginItems = platform.loginItems;
    environment.stores = SettingsStores{.settings = &delegate.settings(),
        .clips = &delegate.store(),
        .tags = &delegate.tagStore(),
        .suggestions = &delegate.suggestionStore(),
        .roles = &delegate.roleStore(),
        .hotKeys = &delegate.hotKeys()};
    environment.look = SettingsLook{&app.fonts, platform.appearance};
    environment.notifications = &platform.notifications;
    environment.trust = platform.accessibilityTrust;
    if (AccessibilityTrust* trust = platform.accessibilityTrust) {
        QPointer<AccessibilityTrust> held(trust);
        environment.screenReaderEnabled = [held] { return held && held->screenReaderEnabled(); };
    }
    const QString dataDirectory = app.dataDirectory;
    environment.measureDataDirectory = [dataDirectory] { return BackupService::dataDirectorySize(dataDirectory); };
    environment.keyboard = platform.keyboardGrab;
    environment.announcer = platform.announcer;
    const KeyboardLayouts* layouts = platform.keyboardLayouts;
    environment.keyCodeOf = [layouts](const QKeyEvent& event) { return CarbonKeys::keyCodeOf(event, layouts); };
    environment.ownBundleID = QStringLiteral("com.brackenloft.gloamer");
    return environment;
}

} // namespace gloamer
