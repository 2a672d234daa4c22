#pragma once

#include <cstdint>

namespace gloamer {

// XFixes' selection notice as it comes off the wire: Qt hands native event filters raw xcb events, and
// the program links no xcb-xfixes to describe them.
struct XFixesSelectionNotice {
    std::uint8_t responseType;
    std::uint8_t subtype;
    std::uint16_t sequence;
    std::uint32_t window;
    std::uint32_t owner;
    std::uint32_t selection;
    std::uint32_t timestamp;
    std::uint32_t selectionTimestamp;
};

} // namespace gloamer
