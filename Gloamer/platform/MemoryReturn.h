#pragma once

#include <chrono>

namespace gloamer {

// Gives the pages the allocator keeps free back to the system, on a thread of its own, once the
// clipboard has been quiet for `quietFor` with every clipboard reading thread waiting for its next
// notice. Returning them walks every free block of a heap that holds a whole history and holds each
// allocator arena while it does, a few hundred milliseconds for the main one: the clipboard's reading
// thread shares an arena with the others (the program keeps two), and a copy replaced while that thread
// waits for its arena would be read by no one. A copy every fraction of a second puts the return off
// until the copying stops. A reading thread held up elsewhere (on an arena busy with a history being
// decoded) hears of no copy meanwhile, which is no quiet.
namespace MemoryReturn {

constexpr std::chrono::milliseconds quietFor{1000};

// Asks for the freed memory to be returned; several asks before it happens are one return.
void soon();
// The clipboard changed owner, or a read of it is under way: a return waits for `quietFor` after.
void clipboardBusy();
// A clipboard reading thread goes back to waiting for the next notice or request (`readerParked`),
// or is woken (`readerAway`). A return waits while any reader is away, and for `quietFor` after the
// last one came back. A reader starts away.
void readerAway();
void readerParked();

} // namespace MemoryReturn
} // namespace gloamer
