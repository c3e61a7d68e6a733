#include "app/window.h"

#include "audio/music.h"
#include "director/demo_clock.h"
#include "director/show_start.h"
#include "effects/star_mesh.h"
#include "gl/asset_ids.h"
#include "gl/release_surface.h"
#include "gl/texture_loader.h"
#include "platform/services.h"
#include "platform/window_backend.h"
#include "timing/startup_moments.h"

int windowWidth = 800, windowHeight = 600;
int desktopWidth = 0, desktopHeight = 0;
bool fullscreen = false;
bool active = true;
int32_t keyDown[256] = {};

// The stream's length goes to the clock, which the statistics show.
static void openMusic() { demoClock.musicLength = static_cast<float>(musicControl.open()); }

const ShowStart realShowStart{openMusic, startPipeline};
ShowStart showStart = realShowStart;

static const char* failure = "";
static int obtainedSwapInterval = 0;
// A key pressed and released while a slow frame was drawn would otherwise
// never be seen held by the loop: its release waits for one idle pass.
static bool pressedSinceIdle[256];
static bool releasePending[256];

const char* windowError() { return failure; }

int swapInterval() { return obtainedSwapInterval; }

void prepareScreen(int width, int height) {
    screenWidth = width;
    screenHeight = height;
    demoClock.fpsMin = fpsMinStart;
    demoClock.fpsMax = 0.0f;
    buildStarMesh(starSize);
    screenLayout = computeScreenLayout(screenWidth, screenHeight);
}

// The icon is picture 220 of the embedded assets; without it the system's
// default icon stays.
static void setWindowIcon() {
    int width = 0, height = 0;
    unsigned char* pixels = decodePicture(assetNumber(PictureId::Icon), width, height);
    if (!pixels) return;
    windowBackend.setIcon(pixels, width, height);
    freePicture(pixels);
}

// The size the window really got, once shown; a backend that cannot tell
// leaves the requested one.
static void readDrawableSize() {
    int w = 0, h = 0;
    windowBackend.readDrawableSize(w, h);
    if (w > 0 && h > 0) {
        windowWidth = screenWidth = w;
        windowHeight = screenHeight = h;
    }
}

static bool fail(const char* reason) {
    failure = reason;
    shutdownWindow();
    return false;
}

bool createWindow(const char* title, bool fixedMode) {
    if (fixedMode) {
        desktopWidth = 1024;
        desktopHeight = 768;
    } else if (!windowBackend.readDesktopSize(desktopWidth, desktopHeight)) {
        failure = "cannot read the display's size";
        return false;
    }
    prepareScreen(fullscreen ? desktopWidth : windowWidth, fullscreen ? desktopHeight : windowHeight);

    const int x = (desktopWidth - screenWidth) / 2;
    const int y = (desktopHeight - screenHeight) / 2;
    if (!windowBackend.openWindow(title, x, y, screenWidth, screenHeight, fullscreen))
        return fail("cannot create the window");
    if (!windowBackend.createContext()) return fail("cannot create an OpenGL context");
    // The swap waits for the display where the driver allows it, so frames
    // neither tear nor come faster than the display can show them. A driver
    // that refuses leaves the frames unpaced, which is no reason not to start.
    obtainedSwapInterval = windowBackend.requestVsync();
    setWindowIcon();
    startupMoments.musicOpening = StartupMoments::now();
    showStart.openMusic();
    startupMoments.musicOpened = StartupMoments::now();
    windowBackend.showWindow();
    readDrawableSize();
    if (!showStart.startPipeline()) return fail("OpenGL 2.0 is not available");
    return true;
}

static void reportShutdownFailure(const char* text) {
    showMessageBox(text, "SHUTDOWN ERROR", MessageBoxKind::Information);
}

void shutdownWindow() {
    if (fullscreen) windowBackend.restoreDisplayMode();
    // Only the live window has somebody to tell of a failed release.
    releaseGlSurface(windowBackend.release, reportShutdownFailure);
}

static void handleWindowEvent(const WindowEvent& event, bool& quit) {
    switch (event.kind) {
    case WindowEvent::Kind::Quit:
        quit = true;
        break;
    case WindowEvent::Kind::Activity:
        active = event.drawing;  // only minimising stops the drawing
        break;
    case WindowEvent::Kind::Resize:
        windowWidth = screenWidth = event.width;
        windowHeight = screenHeight = event.height;
        break;
    case WindowEvent::Kind::KeyDown:
    case WindowEvent::Kind::KeyUp: {
        const int code = event.key;
        if (code < 0 || code > 255) break;
        if (event.kind == WindowEvent::Kind::KeyDown) {
            keyDown[code] = 1;
            pressedSinceIdle[code] = true;
        } else if (pressedSinceIdle[code]) {
            releasePending[code] = true;  // let the next idle pass see the press
        } else {
            keyDown[code] = 0;
        }
        break;
    }
    case WindowEvent::Kind::Other:
        break;
    }
}

bool takeOneEvent(bool& quit) {
    WindowEvent event;
    if (!windowBackend.takeEvent(event)) return false;
    handleWindowEvent(event, quit);
    return true;
}

void settleKeyReleases() {
    for (int code = 0; code < 256; ++code) {
        if (releasePending[code]) keyDown[code] = 0;
        releasePending[code] = pressedSinceIdle[code] = false;
    }
}

void swapWindowBuffers() { windowBackend.swapBuffers(); }
