#include "settings/SettingsEnvironment.h"

#include "design/Semantic.h"

#include "platform/sim/InertLoginItem.h"

namespace gloamer {

QFont SettingsLook::font(TypeScale::Style style) const
{
    return fonts ? TypeScale::font(*fonts, style) : QFont();
}

QPalette SettingsLook::palette(const QPalette& base) const
{
    const AppearanceState now = state();
    const QColor ground = color(Semantic::groupBackground);
    // Translucent tokens are laid over the group they sit on: the style fills with the colour as given.
    const auto over = [&](const SemanticToken& token, const QColor& under) {
        const QColor top = token.color(now);
        const double a = top.alphaF();
        return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
            float(top.greenF() * a + under.greenF() * (1 - a)), float(top.blueF() * a + under.blueF() * (1 - a)));
    };
    const QColor text = color(Semantic::textPrimary);
    const QColor secondary = over(Semantic::textSecondary, ground);
    const QColor button = over(Semantic::controlFill, ground);
    const QColor line = over(Semantic::separator, ground);

    QPalette palette = base;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, color(Semantic::windowBackground));
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, ground);
        palette.setColor(group, QPalette::AlternateBase, button);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, secondary);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, text);
        palette.setColor(group, QPalette::Highlight, color(Semantic::accentFill));
        palette.setColor(group, QPalette::HighlightedText, color(Semantic::onAccent));
        palette.setColor(group, QPalette::Link, color(Semantic::accentText));
        palette.setColor(group, QPalette::ToolTipBase, ground);
        palette.setColor(group, QPalette::ToolTipText, text);
        // The bevels and outlines of the style's controls.
        palette.setColor(group, QPalette::Light, now.isDark() ? button.lighter(130) : QColor(Qt::white));
        palette.setColor(group, QPalette::Midlight, now.isDark() ? button.lighter(115) : button.lighter(104));
        palette.setColor(group, QPalette::Mid, line);
        palette.setColor(group, QPalette::Dark, now.isDark() ? line.lighter(140) : line.darker(130));
        palette.setColor(group, QPalette::Shadow, now.isDark() ? QColor(Qt::black) : line.darker(160));
    }
    // Disabled controls stay readable but step back.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, secondary);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::Light,
             QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow, QPalette::Highlight})
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    return palette;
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
