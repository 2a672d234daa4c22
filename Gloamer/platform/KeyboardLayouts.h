#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gloamer {

// The keyboard's layouts (X keyboard groups) as far as shortcuts need them: which symbol each layout
// puts on a key when no modifier is held. Main thread.
class KeyboardLayouts {
public:
    virtual ~KeyboardLayouts() = default;

    // The unshifted (level 0) keysym of the X key code in each layout the key has, first layout first;
    // 0 (NoSymbol) for a layout that leaves the key empty. Empty for a key code the keyboard lacks.
    virtual std::vector<std::uint32_t> unshiftedKeysyms(std::uint32_t xKeycode) const = 0;

    // The layout active now, for key events that do not carry it (XInput2 raw events).
    virtual std::uint32_t activeGroup() const = 0;

    // The XKB name of the key's place ("AB04"); empty when the keymap names none.
    virtual std::string keyName(std::uint32_t xKeycode) const = 0;
};

} // namespace gloamer
