/*
 * Opens, swaps and closes a hidden SDL window and its GL context for capture, held in two
 * file-level pointers. On any failure, openCaptureContext tears down whatever it made through
 * closeCaptureContext, which also ends SDL.
 */
#include "shell/capture_context.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "gl/gpu_registry.h"
#include "shell/frame_timer.h"
#include "shell/window.h"

static SDL_Window* captureWindow = nullptr;
static SDL_GLContext captureContext = nullptr;

bool openCaptureContext(int width, int height, std::string& error) {
    // Always headless, whatever display the environment offers.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start SDL's off-screen video: ") + SDL_GetError();
        return false;
    }
    // The live window's pixel format.
    setGlPixelFormat();
    captureWindow = SDL_CreateWindow("capture", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!captureWindow) {
        error = std::string("cannot create the off-screen surface: ") + SDL_GetError();
        closeCaptureContext();
        return false;
    }
    captureContext = SDL_GL_CreateContext(captureWindow);
    if (!captureContext || SDL_GL_MakeCurrent(captureWindow, captureContext) != 0) {
        error = std::string("cannot create an OpenGL context: ") + SDL_GetError();
        closeCaptureContext();
        return false;
    }
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(captureWindow, &w, &h);
    // A drawable of any other size than the one asked for would make every capture the wrong size,
    // so it is refused.
    if (w != width || h != height) {
        error = "the off-screen surface is " + std::to_string(w) + "x" + std::to_string(h) + ", not " +
                std::to_string(width) + "x" + std::to_string(height);
        closeCaptureContext();
        return false;
    }
    return true;
}

void swapCaptureBuffers() { SDL_GL_SwapWindow(captureWindow); }

void closeCaptureContext() {
    // The GPU objects go while the context is still current, before it is unbound and deleted.
    if (captureContext) {
        gpuRegistry.releaseGpuObjects();
        SDL_GL_MakeCurrent(captureWindow, nullptr);
        SDL_GL_DeleteContext(captureContext);
        // The pointers are cleared so that a second close skips what is already gone; SDL_Quit
        // still runs every time.
        captureContext = nullptr;
    }
    if (captureWindow) {
        SDL_DestroyWindow(captureWindow);
        captureWindow = nullptr;
    }
    delete frameTimer;
    frameTimer = nullptr;
    SDL_Quit();
}

// Writes the caption and text on one line and answers false for every kind, so a question gets No.
bool captureMessageBox(const char* text, const char* caption, MessageBoxKind) {
    std::fprintf(stderr, "cinderveil-capture: %s: %s\n", caption, text);
    return false;
}
