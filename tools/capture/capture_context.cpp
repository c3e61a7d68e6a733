/*
 * Thin wrappers over the off-screen context, plus a message box that prints to standard error and
 * returns false.
 */
#include "tools/capture/capture_context.h"

#include <cstdio>

#include "platform/offscreen_context.h"

bool openCaptureContext(int width, int height, std::string& error) {
    return openOffscreenContext(width, height, error);
}

void swapCaptureBuffers() { swapOffscreenBuffers(); }

void closeCaptureContext() { closeOffscreenContext(); }

bool captureMessageBox(const char* text, const char* caption, MessageBoxKind) {
    std::fprintf(stderr, "cinderveil-capture: %s: %s\n", caption, text);
    return false;
}
