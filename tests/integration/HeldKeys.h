#pragma once

#include <thread>
#include <vector>

// Releases the keys the X server still holds down. A client that died between a key's press and its
// release (an xdotool ended mid-chain when the window it typed into went away) leaves the key down, and
// the server then makes no KeyPress at all for the next press of that key: an Escape sent by a later
// test would never arrive.
void releaseHeldKeys();

// Waits until the server has held no key down for `quietMs` on end, at most `limitMs`; false when keys
// were still going down then. Under Slow Keys a press is accepted, and its release carried out, only
// once its delay ran: a chord sent a moment ago still comes and goes after the sender returned.
bool waitForKeysUp(int quietMs, int limitMs);

// Switches the server's key auto-repeat on or off. A key held through xdotool is let go by a second
// process; on a loaded machine that one may start late enough for the server to repeat the key.
void setKeyAutoRepeat(bool on);

// Plays a chord as a person does, through XTest on a connection and a thread of its own (the caller's
// event loop runs meanwhile; join the thread): the keys named by `keysyms` go down one after another
// `gapMs` apart, the last is held `holdMs`, and they come up again last first, 50 ms apart.
std::thread holdChord(std::vector<unsigned long> keysyms, int holdMs, int gapMs = 50);
