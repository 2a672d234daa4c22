#pragma once

namespace gloamer {

// An accessory application: no taskbar or pager entry for any of its windows and no quitting when its
// last window closes (it lives in the tray). Main thread only.
class AccessoryMode {
public:
    virtual ~AccessoryMode() = default;
    // Applies to every top-level window shown from now on, and to those already shown.
    virtual void enter() = 0;
    virtual bool isAccessory() const = 0;
};

} // namespace gloamer
