/*
 * Opens the process's one off-screen GL context on the first call and only resizes its framebuffer
 * on later ones. The failure reason is kept in a static string that glTestContextError() returns.
 * The screen and window size globals are set on every call, before any early return.
 */
#include "gl_test_context.h"

#include <cstdlib>
#include <string>

#include "app/window.h"
#include "gl/gl_api.h"
#include "platform/offscreen_context.h"

static bool opened = false;
static std::string error;

const char* glTestContextError() { return error.c_str(); }

bool openGlTestContext(int width, int height) {
    screenWidth = windowWidth = width;
    screenHeight = windowHeight = height;
    if (opened) {
        resizeOffscreenContext(width, height);
        return true;
    }
    if (!std::getenv("MESA_SHADER_CACHE_DISABLE")) putenv(const_cast<char*>("MESA_SHADER_CACHE_DISABLE=true"));
    if (!openOffscreenContext(width, height, error)) return false;
    opened = true;
    try {
        bindGlEntryPoints();
    } catch (const GlBindingFailure& f) {
        error = f.text;
        return false;
    }
    return true;
}
