#pragma once

// Releases the keys the X server still holds down. A client that died between a key's press and its
// release (an xdotool ended mid-chain when the window it typed into went away) leaves the key down, and
// the server then makes no KeyPress at all for the next press of that key: an Escape sent by a later
// test would never arrive.
void releaseHeldKeys();
