// Win32 off-screen backend: a GL context on a window nobody sees, for the
// tests of the Windows build.
//
// Does: one hidden window of an exact client size with the live window's
// pixel format and a current WGL context; buffer swaps; resizing. Under
// Wine on Mesa the back buffer reads back whole before the swap, which the
// golden-frame test's capture relies on.
// Does not: promise the default framebuffer's pixels on every Windows
// driver (a hidden window owns no pixels on screen, and a driver may drop
// them), events, input, several contexts at once, or living next to the
// live window in one process.
// Depends on: user32, gdi32 and opengl32; under Wine, an X display.
#include <windows.h>

#include <string>

#include "backends/win32/win32_backend.h"
#include "gl/release_surface.h"
#include "platform/offscreen_context.h"

static void closeOffscreen();

namespace {

constexpr char className[] = "quorrin-offscreen";
bool classRegistered = false;
HWND surface = nullptr;
HDC deviceContext = nullptr;
HGLRC context = nullptr;

bool hasContext() { return context != nullptr; }
bool unbindContext() { return wglMakeCurrent(nullptr, nullptr); }
void deleteContext() {
    wglDeleteContext(context);
    context = nullptr;
}
void destroySurface() {
    if (deviceContext) ReleaseDC(surface, deviceContext);
    deviceContext = nullptr;
    if (surface) DestroyWindow(surface);
    surface = nullptr;
    if (classRegistered) UnregisterClassA(className, GetModuleHandleA(nullptr));
    classRegistered = false;
}

const GlSurfaceRelease offscreenRelease{hasContext, unbindContext, deleteContext, destroySurface};

bool failOpen(std::string& error, std::string reason) {
    error = std::move(reason) + " (error " + std::to_string(GetLastError()) + ")";
    closeOffscreen();
    return false;
}

} // namespace

static bool openOffscreen(int width, int height, std::string& error) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    classRegistered = RegisterClassA(&windowClass) != 0;
    if (!classRegistered) return failOpen(error, "cannot register the off-screen window class");
    // A pop-up window has no frame: its client area is its whole size.
    surface = CreateWindowExA(0, className, "offscreen", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                              windowClass.hInstance, nullptr);
    if (!surface) return failOpen(error, "cannot create the off-screen window");
    deviceContext = GetDC(surface);
    if (!deviceContext || !setShowPixelFormat(deviceContext))
        return failOpen(error, "cannot set the pixel format of the off-screen window");
    context = wglCreateContext(deviceContext);
    if (!context || !wglMakeCurrent(deviceContext, context))
        return failOpen(error, "cannot create an OpenGL context");
    return true;
}

static void resizeOffscreen(int width, int height) {
    SetWindowPos(surface, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

static void swapOffscreen() { SwapBuffers(deviceContext); }

static void closeOffscreen() { releaseGlSurface(offscreenRelease, nullptr); }

const OffscreenBackend win32OffscreenBackend{openOffscreen, resizeOffscreen, swapOffscreen, closeOffscreen};
