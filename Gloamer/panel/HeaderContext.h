#pragma once

#include "design/FontWeight.h"
#include "platform/Appearance.h"

#include <QFont>

namespace gloamer {

class FontLibrary;
class Haptics;
class Scheduler;

// What the header's pieces draw and time with, handed down from the panel's environment; any member
// may be null in a test.
struct HeaderContext {
    Appearance* appearance = nullptr;
    FontLibrary* fonts = nullptr;
    Scheduler* scheduler = nullptr;
    Haptics* haptics = nullptr;

    AppearanceState appearanceState() const { return appearance ? appearance->current() : AppearanceState{}; }
    // The interface face at a size and weight, digits proportional.
    QFont ui(double size, FontWeight weight) const;
};

} // namespace gloamer
