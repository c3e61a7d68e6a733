// What the SDL backend files share among themselves. Included only by them
// (and by the test of the SDL backend): the rest of the program sees plain
// functions.
#pragma once

// The show's pixel format: double-buffered 32-bit colour, 16-bit depth,
// compatibility context. SDL picks the visual when a window is made, so
// this is set before creating any GL surface, live or off-screen.
void setSdlPixelFormat();

// The Windows virtual-key code of an SDL key code; -1 for keys that have
// none.
int virtualKeyFromSdl(int sdlKeycode);
