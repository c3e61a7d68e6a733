// SDL off-screen backend: a GL context with no display, for the capture
// tool and the tests.
//
// Does: one hidden surface of an exact size with the live window's pixel
// format and a current compatibility context; buffer swaps; resizing.
// Does not: events, input, a visible window, several contexts at once, or
// living next to the live window in one process (SDL is started and quit
// here).
// Depends on: SDL2's "offscreen" video driver, which takes its context from
// EGL; on a machine without a GPU that is Mesa's llvmpipe.
#include "platform/offscreen_context.h"

#include <SDL.h>

#include <cstdlib>

#include "backends/sdl/sdl_backend.h"
#include "gl/release_surface.h"

static SDL_Window* surface = nullptr;
static SDL_GLContext context = nullptr;

static bool hasContext() { return context != nullptr; }
static bool unbindContext() { return SDL_GL_MakeCurrent(surface, nullptr) == 0; }
static void deleteContext() {
    SDL_GL_DeleteContext(context);
    context = nullptr;
}
static void destroySurface() {
    if (!surface) return;
    SDL_DestroyWindow(surface);
    surface = nullptr;
}

static const GlSurfaceRelease offscreenRelease{hasContext, unbindContext, deleteContext, destroySurface};

static void closeOffscreen();

static bool failOpen(std::string& error, std::string reason) {
    error = std::move(reason);
    closeOffscreen();
    return false;
}

static bool openOffscreen(int width, int height, std::string& error) {
    // Always headless, whatever display the environment offers.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start SDL's off-screen video: ") + SDL_GetError();
        return false;
    }
    setSdlPixelFormat();
    surface = SDL_CreateWindow("offscreen", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!surface) return failOpen(error, std::string("cannot create the off-screen surface: ") + SDL_GetError());
    context = SDL_GL_CreateContext(surface);
    if (!context || SDL_GL_MakeCurrent(surface, context) != 0)
        return failOpen(error, std::string("cannot create an OpenGL context: ") + SDL_GetError());
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(surface, &w, &h);
    if (w != width || h != height)
        return failOpen(error, "the off-screen surface is " + std::to_string(w) + "x" + std::to_string(h) +
                                   ", not " + std::to_string(width) + "x" + std::to_string(height));
    return true;
}

static void resizeOffscreen(int width, int height) { SDL_SetWindowSize(surface, width, height); }

static void swapOffscreen() { SDL_GL_SwapWindow(surface); }

static void closeOffscreen() {
    releaseGlSurface(offscreenRelease, nullptr);
    SDL_Quit();
}

const OffscreenBackend sdlOffscreenBackend{openOffscreen, resizeOffscreen, swapOffscreen, closeOffscreen};
