#include "settings/SettingsEnvironment.h"

#include "design/ControlPalette.h"
#include "platform/Announcer.h"

#include "platform/sim/InertLoginItem.h"

namespace gloamer {

QFont SettingsLook::font(TypeScale::Style style) const
{
    return fonts ? TypeScale::font(*fonts, style) : QFont();
}

QPalette SettingsLook::palette(const QPalette& base) const
{
    return controlPalette(state(), base);
}

SettingsActions SettingsActions::inert()
{
    return SettingsActions{
        .openSystemSettings = [](const QString&) {},
        .openURL = [](const QUrl&) {},
        .showOnboarding = [] {},
        .allowAccessibility = [] {},
        .accessibilityTrusted = [] { return false; },
        .exportBackup = [] {},
        .importBackup = [] {},
        .reportBug = [] {},
        .saveDebugLogs = [] {},
    };
}

SettingsAppDirectory SettingsAppDirectory::inert()
{
    return SettingsAppDirectory{
        .icon = [](const std::optional<QString>&) -> std::optional<QIcon> { return std::nullopt; },
        .displayName = [](const QString&) -> std::optional<QString> { return std::nullopt; },
        .runningApps = [] { return std::vector<RunningAppInfo>{}; },
    };
}

void SettingsEnvironment::announce(const QString& text) const
{
    announceOutcome(announcer, text);
}

SettingsEnvironment SettingsEnvironment::inert()
{
    static InertLoginItem loginItem;
    SettingsEnvironment environment;
    environment.actions = SettingsActions::inert();
    environment.directory = SettingsAppDirectory::inert();
    environment.loginItems = &loginItem;
    environment.screenReaderEnabled = [] { return false; };
    environment.measureDataDirectory = [] { return qint64(0); };
    return environment;
}

} // namespace gloamer
