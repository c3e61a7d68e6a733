// The capture tool's GL context: the one off-screen context of
// platform/offscreen_context.h, and message boxes said on standard error.
// Nothing here exposes SDL.
#pragma once
#include <string>

#include "platform/services.h"

// Creates a compatibility context whose default framebuffer is
// width × height, with the same pixel format as the live window, and makes
// it current. False with a reason in `error` when that is not possible.
bool openCaptureContext(int width, int height, std::string& error);

// Ends a frame as the live loop does with its buffer swap.
void swapCaptureBuffers();

// Releases the GPU objects, the context and the video system.
void closeCaptureContext();

// Message boxes cannot be shown off-screen: their text goes to standard
// error instead.
bool captureMessageBox(const char* text, const char* caption, MessageBoxKind kind);
