/*
 * Owns the SDL window and GL context behind plain globals that the rest of the program reads.
 * `createWindow` fixes the desktop size and prepares the screen state. It then sets the pixel
 * format, opens the window (full screen only in an exact mode) and makes the context current. Next
 * it adds the icon, opens the music, shows the window and starts the pipeline. Any failure goes
 * through `shutdownWindow`, which takes down whatever exists, newest first. Events arrive one at a
 * time through `takeOneEvent`, which updates `active`, the sizes and `keyDown`.
 * `settleKeyReleases` applies the key releases held back until an idle pass has seen the key held.
 */
#include "shell/window.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>

#include "effects/star_mesh.h"
#include "gl/gpu_registry.h"
#include "gl/pipeline.h"
#include "gl/texture_loader.h"
#include "shell/demo_clock.h"
#include "shell/frame_timer.h"
#include "shell/keys.h"
#include "shell/music.h"
#include "shell/platform.h"

int windowWidth = 800, windowHeight = 600;
int desktopWidth = 0, desktopHeight = 0;
int screenWidth = 0, screenHeight = 0;
bool fullscreen = false;
bool active = true;
int32_t keyDown[256] = {};
ScreenLayout screenLayout;

static SDL_Window* window = nullptr;
static SDL_GLContext context = nullptr;
// Empty until a step of `createWindow` fails.
static const char* failure = "";
// A key pressed and released while a slow frame was drawn would otherwise
// never be seen held by the loop: its release waits for one idle pass.
static bool pressedSinceIdle[256];
// Releases that arrived for keys pressed since the last idle pass, applied by `settleKeyReleases`.
static bool releasePending[256];

const char* windowError() { return failure; }

// Nearest integer, halves to even (the default rounding mode).
static int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Writes four x, y corners into eight ints, in the order given.
static void setQuad(int* q, int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3) {
    const int v[8] = {x0, y0, x1, y1, x2, y2, x3, y3};
    for (int i = 0; i < 8; ++i) q[i] = v[i];
}

// Example at 800 × 600: starX = 800 − (14 + 32) = 754 and starY = 600 − 46 = 554, both margins
// taken from the width. rasterBarHeight = 6 and pictureSize = round(555.0) = 555. pictureX =
// round(122.5) = 122 and pictureY = round(22.5) = 22, halves going to even. Gaps scale by
// `ratioX`/`ratioY`, so with 4 the char gap is 8 and the advance is 16.
ScreenLayout computeScreenLayout(int w, int h) {
    const int rx = ratioX, ry = ratioY;
    ScreenLayout l{};
    l.starX = w - (w / 56 + starSize);
    l.starY = h - (w / 56 + starSize);
    l.rasterBarHeight = roundEven(h * 0.01);
    l.consoleCharGap = 2 * rx;
    l.consoleLineGap = 4 * ry;
    l.consoleBorder = 8 * rx;
    l.consoleAdvance = l.consoleCharGap + 2 * rx;
    setQuad(l.consoleGlyphQuad, 2 * rx, 4 * ry, 2 * rx, -4 * ry, -2 * rx, -4 * ry, -2 * rx, 4 * ry);
    setQuad(l.labelQuad, 41 * rx, 8 * rx + 9 * ry, 41 * rx, 8 * rx + ry, 9 * rx, 8 * rx + ry, 9 * rx,
            8 * rx + 9 * ry);
    l.pictureSize = roundEven(h * 0.925);
    l.pictureX = roundEven((w - l.pictureSize) / 2.0);
    l.pictureY = roundEven((h - l.pictureSize) / 2.0);
    const int s = l.pictureSize;
    setQuad(l.pictureQuad, s, s, s, 0, 0, 0, 0, s);
    setQuad(l.screenQuad, w, h, w, 0, 0, 0, 0, h);
    l.overlayCell[0] = 4 * rx;
    l.overlayCell[1] = 4 * ry;
    l.overlayOrigin[0] = 2 * rx;
    l.overlayOrigin[1] = 10 * ry;
    setQuad(l.overlayGlyphQuad, 4 * rx, 4 * ry, 4 * rx, -4 * ry, -4 * rx, -4 * ry, -4 * rx, 4 * ry);
    return l;
}

// An exact mode of the given size with four bytes per pixel, or nothing:
// the show never lets the system pick a nearby mode.
static bool findExactMode(int width, int height, SDL_DisplayMode& found) {
    // Only display 0 is searched; a mode whose query fails is skipped, and the first size match
    // wins whatever its refresh rate.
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

void setGlPixelFormat() {
    // No alpha and no stencil are asked for; these must be set before the window exists, since SDL
    // picks the visual then.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

static bool openWindow(const char* title) {
    // A window that loses the focus keeps drawing; SDL would otherwise
    // minimise a full-screen window that loses it, and the show would stop.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_DisplayMode mode{};
    bool switchMode = fullscreen && findExactMode(screenWidth, screenHeight, mode);
    if (fullscreen && !switchMode) fullscreen = false;  // silently windowed at the desktop size

    // Hidden until the icon and the music are in place.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    // Centred on the desktop; a full-screen window at the desktop size lands at 0, 0.
    int x = (desktopWidth - screenWidth) / 2;
    int y = (desktopHeight - screenHeight) / 2;
    window = SDL_CreateWindow(title, x, y, screenWidth, screenHeight, flags);
    if (!window) return false;
    if (switchMode) {
        // If either step fails, the window stays windowed at the centred position, and the cursor
        // is then shown.
        if (SDL_SetWindowDisplayMode(window, &mode) != 0 ||
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
            fullscreen = false;
            SDL_SetWindowPosition(window, x, y);
        }
    }
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    return true;
}

static void readDrawableSize() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    // A zero size from SDL keeps the sizes that `prepareScreen` set.
    if (w > 0 && h > 0) {
        windowWidth = screenWidth = w;
        windowHeight = screenHeight = h;
    }
}

constexpr int iconPicture = 220;
static void setWindowIcon();

// The star mesh is built before the layout, which places the star by `starSize`.
void prepareScreen(int width, int height) {
    screenWidth = width;
    screenHeight = height;
    demoClock.fpsMin = fpsMinStart;
    demoClock.fpsMax = 0.0f;
    buildStarMesh(starSize);
    screenLayout = computeScreenLayout(screenWidth, screenHeight);
}

bool createWindow(const char* title, bool fixedMode) {
    if (fixedMode) {
        // The fixed mode ignores the real display and lays out for 1024 × 768.
        desktopWidth = 1024;
        desktopHeight = 768;
    } else {
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
            failure = "cannot read the display's size";
            return false;
        }
        desktopWidth = desktop.w;
        desktopHeight = desktop.h;
    }
    // Full screen draws at the desktop size; windowed starts at `windowWidth` × `windowHeight`,
    // 800 × 600 initially.
    prepareScreen(fullscreen ? desktopWidth : windowWidth, fullscreen ? desktopHeight : windowHeight);

    setGlPixelFormat();
    if (!openWindow(title)) {
        failure = "cannot create the window";
        // `shutdownWindow` skips whatever is still null, so calling it after a partial start is
        // fine.
        shutdownWindow();
        return false;
    }
    context = SDL_GL_CreateContext(window);
    if (!context || SDL_GL_MakeCurrent(window, context) != 0) {
        failure = "cannot create an OpenGL context";
        shutdownWindow();
        return false;
    }
    setWindowIcon();
    // Not checked: a music failure leaves the show silent but running.
    openMusic();
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    SDL_DisableScreenSaver();
    // Read once the window is shown and before the pipeline starts, so both sizes match the real
    // drawable (which may differ from the requested size).
    readDrawableSize();
    if (!startPipeline()) {
        failure = "OpenGL 2.0 is not available";
        shutdownWindow();
        return false;
    }
    return true;
}

// The box's result is ignored; it only informs.
static void reportShutdownFailure(const char* text) {
    showMessageBox(text, "SHUTDOWN ERROR", MessageBoxKind::Information);
}

void shutdownWindow() {
    // Full screen is left first, so the desktop mode and the cursor come back before the window
    // goes.
    if (fullscreen && window) {
        SDL_SetWindowFullscreen(window, 0);
        SDL_ShowCursor(SDL_ENABLE);
    }
    if (context) {
        // GPU objects go while their context is still current.
        gpuRegistry.releaseGpuObjects();
        // A failure is reported, and the context is deleted anyway.
        if (SDL_GL_MakeCurrent(window, nullptr) != 0) reportShutdownFailure("Release Of DC And RC Failed.");
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    // Deleted even when no timer was ever made; deleting null does nothing.
    delete frameTimer;
    frameTimer = nullptr;
}

static void handleWindowEvent(const SDL_WindowEvent& e) {
    switch (e.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
        active = false;
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Only minimising stops the drawing; losing the focus does not.
        active = !(SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Both sizes follow the resize; `screenLayout` is not recomputed here.
        windowWidth = screenWidth = e.data1;
        windowHeight = screenHeight = e.data2;
        break;
    default:
        break;
    }
}

bool takeOneEvent(bool& quit) {
    SDL_Event event;
    if (!SDL_PollEvent(&event)) return false;
    switch (event.type) {
    case SDL_QUIT:
        quit = true;
        break;
    case SDL_WINDOWEVENT:
        handleWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int code = virtualKeyFromSdl(event.key.keysym.sym);
        // Keys with no virtual-key code (-1) or codes above 255 are ignored.
        if (code < 0 || code > 255) break;
        if (event.type == SDL_KEYDOWN) {
            // Auto-repeat downs also land here and mark the key again.
            keyDown[code] = 1;
            pressedSinceIdle[code] = true;
        } else if (pressedSinceIdle[code]) {
            releasePending[code] = true;  // let the next idle pass see the press
        } else {
            keyDown[code] = 0;
        }
        break;
    }
    default:
        break;
    }
    return true;
}

// Both flags clear on every pass, so only presses made since the previous pass defer their
// releases.
void settleKeyReleases() {
    for (int code = 0; code < 256; ++code) {
        if (releasePending[code]) keyDown[code] = 0;
        releasePending[code] = pressedSinceIdle[code] = false;
    }
}

void swapWindowBuffers() { SDL_GL_SwapWindow(window); }

// The icon is picture 220 of the embedded assets; without it the system's
// default icon stays.
static void setWindowIcon() {
    int width = 0, height = 0;
    unsigned char* pixels = decodePicture(iconPicture, width, height);
    if (!pixels) return;
    // Bytes R, G, B, A in memory, whatever the byte order of the machine.
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
    const Uint32 red = 0xff000000, green = 0x00ff0000, blue = 0x0000ff00, alpha = 0x000000ff;
#else
    const Uint32 red = 0x000000ff, green = 0x0000ff00, blue = 0x00ff0000, alpha = 0xff000000;
#endif
    // The surface borrows `pixels` with a pitch of four bytes per pixel, so the pixels are freed
    // only after the surface.
    SDL_Surface* icon = SDL_CreateRGBSurfaceFrom(pixels, width, height, 32, width * 4, red, green, blue, alpha);
    if (icon) {
        SDL_SetWindowIcon(window, icon);  // SDL keeps its own copy
        SDL_FreeSurface(icon);
    }
    freePicture(pixels);
}
