// A real Mesa GL context for tests, with no display needed: the program's
// one off-screen context (platform/offscreen_context.h). The GL 2.0 entry
// points are bound through the same lookup as the program's.
#pragma once

// Opens the context once per process and makes it current; later calls
// give its framebuffer the new size. Sets screenWidth/screenHeight and the
// window size. Returns false, with a reason in glTestContextError(), when
// no context can be made.
bool openGlTestContext(int width, int height);
const char* glTestContextError();
