#pragma once

#include "platform/Appearance.h"

#include <QPalette>

class QWidget;

namespace gloamer {

// The colours the style's own controls (push buttons, menus, fields, dialogs) draw with, from the same
// tokens as the panel and the settings, so that they follow the application's appearance rather than
// the desktop theme's. `base` gives what the tokens do not name.
QPalette controlPalette(const AppearanceState& state, const QPalette& base);

// Gives a menu and its submenus (windows of their own, which take no colours from their parent) the
// control colours.
void applyControlPalette(QWidget& menu, const AppearanceState& state);

} // namespace gloamer
