// A real Mesa GL context for tests, with no display needed: SDL's off-screen
// video driver (EGL). The GL 2.0 entry points are bound through the same
// lookup as the program's.
#pragma once

// Creates (once per process) a hidden window of the given size with a
// compatibility context and makes it current; sets screenWidth/screenHeight.
// Returns false, with a reason in glTestContextError(), when no context can
// be made.
bool openGlTestContext(int width, int height);
const char* glTestContextError();
