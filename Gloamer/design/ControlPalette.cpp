#include "design/ControlPalette.h"

#include "design/Semantic.h"

#include <QMenu>
#include <QWidget>

namespace gloamer {

QPalette controlPalette(const AppearanceState& now, const QPalette& base)
{
    const auto colorOf = [&now](const SemanticToken& token) { return token.color(now); };
    const QColor ground = colorOf(Semantic::groupBackground);
    // Translucent tokens are laid over the group they sit on: the style fills with the colour as given.
    const auto over = [&](const SemanticToken& token, const QColor& under) {
        const QColor top = token.color(now);
        const double a = top.alphaF();
        return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
            float(top.greenF() * a + under.greenF() * (1 - a)), float(top.blueF() * a + under.blueF() * (1 - a)));
    };
    const QColor text = colorOf(Semantic::textPrimary);
    const QColor secondary = over(Semantic::textSecondary, ground);
    const QColor button = over(Semantic::controlFill, ground);
    const QColor line = over(Semantic::separator, ground);

    QPalette palette = base;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, colorOf(Semantic::windowBackground));
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, ground);
        palette.setColor(group, QPalette::AlternateBase, button);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, secondary);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, text);
        palette.setColor(group, QPalette::Highlight, colorOf(Semantic::accentFill));
        palette.setColor(group, QPalette::HighlightedText, colorOf(Semantic::onAccent));
        palette.setColor(group, QPalette::Link, colorOf(Semantic::accentText));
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

void applyControlPalette(QWidget& menu, const AppearanceState& state)
{
    const QPalette palette = controlPalette(state, menu.palette());
    menu.setPalette(palette);
    for (QMenu* submenu : menu.findChildren<QMenu*>())
        submenu->setPalette(palette);
}

} // namespace gloamer
