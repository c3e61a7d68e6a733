#include "shell/app.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "director/envelopes.h"
#include "director/frame.h"
#include "shell/demo_clock.h"
#include "shell/keys.h"
#include "shell/music.h"
#include "shell/platform.h"
#include "shell/statistics_overlay.h"
#include "shell/window.h"

const char programTitle[] = "Quorrin - Emberfall";

void handleKeys() {
    if (keyDown[keyF1]) {
        showStatistics = !showStatistics;
        keyDown[keyF1] = 0;
    }
    if (keyDown[keyEnter]) {
        resetStatistics();
        startFlash();
        keyDown[keyEnter] = 0;
    }
}

// SDL falls back to an off-screen driver when there is no display; the live
// show must not then run where nobody can see it.
static bool hasDisplayVariable() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

static bool hasDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

static void runLoop() {
    renderFrame();
    swapWindowBuffers();
    bool end = false;
    while (!end) {
        bool quit = false;
        if (takeOneEvent(quit)) {
            end = quit;
            continue;
        }
        if (active && !renderFrame()) end = true;
        if (!end && keyDown[keyEscape]) end = true;
        else if (!end) swapWindowBuffers();
        handleKeys();  // F1 and Enter run even in the pass that Escape ends
        settleKeyReleases();
    }
}

int runProgram(bool fixedMode) {
    // The X11 class name of the window.
    setenv("SDL_VIDEO_X11_WMCLASS", "quorrin", 0);
    SDL_SetHint(SDL_HINT_APP_NAME, "quorrin");
    // Checked before and after start-up: SDL would otherwise fall back to a
    // display nobody sees.
    if (!hasDisplayVariable() || SDL_Init(SDL_INIT_VIDEO) != 0 || !hasDisplay()) {
        std::fprintf(stderr, "cinderveil: no display to show the window on (is DISPLAY set?)\n");
        return 1;
    }
    fullscreen = fixedMode ? true : showMessageBox("fullscreen mode?", programTitle, MessageBoxKind::Question);
    if (!createWindow(programTitle, fixedMode)) {
        std::fprintf(stderr, "cinderveil: %s\n", windowError());
        SDL_Quit();
        return 1;
    }
    runLoop();
    demoClock.musicStarted = false;
    if (!demoClock.musicReleased) musicControl.release();
    demoClock.musicReleased = true;
    shutdownWindow();
    SDL_Quit();
    return 0;
}
