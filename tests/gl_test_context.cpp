#include "gl_test_context.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "gl/gl_api.h"
#include "shell/window.h"

static SDL_Window* testWindow = nullptr;
static SDL_GLContext testContext = nullptr;
static std::string error;

const char* glTestContextError() { return error.c_str(); }

bool openGlTestContext(int width, int height) {
    screenWidth = windowWidth = width;
    screenHeight = windowHeight = height;
    if (testContext) {
        SDL_SetWindowSize(testWindow, width, height);
        return true;
    }
    // Headless unless the caller chose a driver (tests under Xvfb may).
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL_Init: ") + SDL_GetError();
        return false;
    }
    setGlPixelFormat();
    testWindow = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!testWindow) {
        error = std::string("SDL_CreateWindow: ") + SDL_GetError();
        return false;
    }
    testContext = SDL_GL_CreateContext(testWindow);
    if (!testContext || SDL_GL_MakeCurrent(testWindow, testContext) != 0) {
        error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
        return false;
    }
    try {
        bindGlEntryPoints();
    } catch (const GlBindingFailure& f) {
        error = f.text;
        return false;
    }
    return true;
}
