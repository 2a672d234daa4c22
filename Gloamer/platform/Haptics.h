#pragma once

namespace gloamer {

// Tactile feedback for the panel's scroll detents and the header's drag targets. Linux desktops have no haptic trackpad interface,
// so the live form does nothing; the simulated form counts what was asked.
class Haptics {
public:
    virtual ~Haptics() = default;

    // The light "level change" tick, played now.
    virtual void levelChange() = 0;
    // The "alignment" tick: a dragged clip reached another folder, or a dragged folder another slot.
    virtual void alignment() = 0;
};

} // namespace gloamer
