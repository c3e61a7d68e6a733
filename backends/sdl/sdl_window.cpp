// SDL window backend: the live window, its GL context and its event queue,
// behind the plain table of platform/window_backend.h.
//
// Does: one window with a double-buffered compatibility GL context; full
// screen by switching the display to an exact mode of the desktop's size;
// events translated into the show's (quit, minimise and restore, resize,
// keys as Windows virtual-key codes); the window icon from RGBA pixels;
// vertical sync, adaptive where the driver offers it.
// Does not: a second window, resizing by the user, a system-picked nearby
// display mode, key repeat of its own (the system's auto-repeat comes
// through as key-downs), input other than the keyboard.
// Depends on: SDL2 (video), with an X11 or Wayland display named in DISPLAY
// or WAYLAND_DISPLAY; SDL's off-screen and dummy drivers count as no
// display. The GL library comes through SDL.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "backends/sdl/sdl_backend.h"
#include "platform/window_backend.h"

static SDL_Window* window = nullptr;
static SDL_GLContext context = nullptr;

void setSdlPixelFormat() {
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

// SDL falls back to an off-screen driver when there is no display; the live
// show must not then run where nobody can see it. Checked before and after
// start-up.
static bool hasDisplayVariable() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

static bool hasVisibleDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

static bool openDisplay() {
    // The X11 class name of the window.
    setenv("SDL_VIDEO_X11_WMCLASS", "quorrin", 0);
    SDL_SetHint(SDL_HINT_APP_NAME, "quorrin");
    return hasDisplayVariable() && SDL_Init(SDL_INIT_VIDEO) == 0 && hasVisibleDriver();
}

static void closeDisplay() { SDL_Quit(); }

static bool readDesktopSize(int& width, int& height) {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return false;
    width = desktop.w;
    height = desktop.h;
    return true;
}

// An exact mode of the given size with four bytes per pixel, or nothing:
// the show never lets the system pick a nearby mode.
static bool findExactMode(int width, int height, SDL_DisplayMode& found) {
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        if (mode.w == width && mode.h == height && SDL_BYTESPERPIXEL(mode.format) == 4) {
            found = mode;
            return true;
        }
    }
    return false;
}

static bool openWindow(const char* title, int x, int y, int width, int height, bool& fullscreen) {
    // A window that loses the focus keeps drawing; SDL would otherwise
    // minimise a full-screen window that loses it, and the show would stop.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_DisplayMode mode{};
    bool switchMode = fullscreen && findExactMode(width, height, mode);
    if (fullscreen && !switchMode) fullscreen = false;  // silently windowed at the desktop size

    setSdlPixelFormat();
    window = SDL_CreateWindow(title, x, y, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    if (switchMode) {
        if (SDL_SetWindowDisplayMode(window, &mode) != 0 ||
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
            fullscreen = false;
            SDL_SetWindowPosition(window, x, y);
        }
    }
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    return true;
}

static bool createContext() {
    context = SDL_GL_CreateContext(window);
    return context && SDL_GL_MakeCurrent(window, context) == 0;
}

// SDL answers -1 with an error where the driver lacks late swaps
// (GLX_EXT_swap_control_tear and the like).
static int requestVsync() {
    if (SDL_GL_SetSwapInterval(-1) == 0) return -1;
    if (SDL_GL_SetSwapInterval(1) == 0) return 1;
    return 0;
}

static void setIcon(const unsigned char* rgba, int width, int height) {
    // Bytes R, G, B, A in memory, whatever the byte order of the machine.
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
    const Uint32 red = 0xff000000, green = 0x00ff0000, blue = 0x0000ff00, alpha = 0x000000ff;
#else
    const Uint32 red = 0x000000ff, green = 0x0000ff00, blue = 0x00ff0000, alpha = 0xff000000;
#endif
    // SDL only reads the pixels: it keeps its own copy of the icon.
    SDL_Surface* icon = SDL_CreateRGBSurfaceFrom(const_cast<unsigned char*>(rgba), width, height, 32, width * 4,
                                                 red, green, blue, alpha);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

static void showWindow() {
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    SDL_DisableScreenSaver();
}

static void readDrawableSize(int& width, int& height) { SDL_GL_GetDrawableSize(window, &width, &height); }

static bool takeEvent(WindowEvent& out) {
    SDL_Event event;
    if (!SDL_PollEvent(&event)) return false;
    out = WindowEvent{};
    switch (event.type) {
    case SDL_QUIT:
        out.kind = WindowEvent::Kind::Quit;
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
            out.kind = WindowEvent::Kind::Activity;
            out.drawing = false;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Only minimising stops the drawing; losing the focus does not.
            out.kind = WindowEvent::Kind::Activity;
            out.drawing = !(SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            out.kind = WindowEvent::Kind::Resize;
            out.width = event.window.data1;
            out.height = event.window.data2;
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.kind = event.type == SDL_KEYDOWN ? WindowEvent::Kind::KeyDown : WindowEvent::Kind::KeyUp;
        out.key = virtualKeyFromSdl(event.key.keysym.sym);
        break;
    default:
        break;
    }
    return true;
}

static void swapBuffers() { SDL_GL_SwapWindow(window); }

static void restoreDisplayMode() {
    if (!window) return;
    SDL_SetWindowFullscreen(window, 0);
    SDL_ShowCursor(SDL_ENABLE);
}

static bool hasContext() { return context != nullptr; }
static bool unbindContext() { return SDL_GL_MakeCurrent(window, nullptr) == 0; }
static void deleteContext() {
    SDL_GL_DeleteContext(context);
    context = nullptr;
}
static void destroyWindow() {
    if (!window) return;
    SDL_DestroyWindow(window);
    window = nullptr;
}

const WindowBackend sdlWindowBackend{
    .openDisplay = openDisplay,
    .closeDisplay = closeDisplay,
    .readDesktopSize = readDesktopSize,
    .openWindow = openWindow,
    .createContext = createContext,
    .setIcon = setIcon,
    .showWindow = showWindow,
    .readDrawableSize = readDrawableSize,
    .takeEvent = takeEvent,
    .swapBuffers = swapBuffers,
    .restoreDisplayMode = restoreDisplayMode,
    .release = {hasContext, unbindContext, deleteContext, destroyWindow},
    .requestVsync = requestVsync,
};

int virtualKeyFromSdl(int key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + (key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F24) return 124 + (key - SDLK_F13);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 97 + (key - SDLK_KP_1);
    switch (key) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL: case SDLK_RCTRL: return 17;
    case SDLK_LALT: case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_CAPSLOCK: return 20;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_PRINTSCREEN: return 44;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_KP_0: return 96;
    case SDLK_KP_MULTIPLY: return 106;
    case SDLK_KP_PLUS: return 107;
    case SDLK_KP_MINUS: return 109;
    case SDLK_KP_PERIOD: return 110;
    case SDLK_KP_DIVIDE: return 111;
    case SDLK_NUMLOCKCLEAR: return 144;
    case SDLK_SCROLLLOCK: return 145;
    default: return -1;
    }
}
