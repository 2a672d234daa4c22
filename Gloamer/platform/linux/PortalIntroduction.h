#pragma once

namespace gloamer::DesktopPortal {

enum class Introduction {
    answered, // the portal ran the call: it knows this connection from now on
    refused, // it could not tell who is calling
    absent, // no session bus, or no portal on it
    late, // no answer within the bound
};

// xdg-desktop-portal tells a caller apart (host program, Flatpak, Snap) by opening /proc/<pid>/root,
// which for a non-dumpable process belongs to root; it refuses every call it cannot tell, and keeps what
// it found for as long as the caller's bus connection lasts. So before the process withholds its memory,
// one call on the session-bus connection that every later portal call shares (the appearance settings,
// Qt's portal file dialogs) is made and awaited, at most `boundMs`. Needs the application object.
Introduction introduce(int boundMs);

} // namespace gloamer::DesktopPortal
