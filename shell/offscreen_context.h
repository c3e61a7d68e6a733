// The one off-screen GL context, used by the capture tool and the tests: no
// display and no window that anybody sees. Nothing here exposes SDL.
#pragma once
#include <string>

// Creates a compatibility context whose default framebuffer is
// width × height, with the same pixel format as the live window, and makes
// it current. False with a reason in `error` when that is not possible;
// whatever was made is then taken down again.
bool openOffscreenContext(int width, int height, std::string& error);

// Gives the open context's default framebuffer a new size.
void resizeOffscreenContext(int width, int height);

// Ends a frame as the live loop does with its buffer swap.
void swapOffscreenBuffers();

// Releases the GPU objects, the context, the surface and the frame timer in
// the live window's order, without its "SHUTDOWN ERROR" boxes, then closes
// the video system.
void closeOffscreenContext();
