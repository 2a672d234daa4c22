#pragma once

namespace gloamer {

// Qt lists only a program's ordinary windows as its children on the accessibility bus and leaves its
// popups out, so a screen reader walking the program never meets an open menu or the colours of a tag,
// and its user can only follow the keyboard through them blind. Once installed, each popup on show that
// stands as a window of its own (a menu, a small dialog) is listed after those windows. A submenu stays
// under the item that opens it, and a combo box's list under its box, as Qt reads them already.
struct AccessiblePopups {
    // Before the application is first asked for its windows: right after the application object is made.
    static void install();
};

} // namespace gloamer
