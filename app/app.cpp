/*
 * Runs the program from start to end: startProgram applies the listener settings, opens the
 * display, settles full screen and creates the window, and each failure says why and returns
 * false. runLoop draws a first frame, then repeats runLoopPass until a pass ends. finishProgram
 * releases the music, takes down the window and then closes the display.
 */
#include "app/app.h"

#include <cstdio>
#include <string>

#include "app/window.h"
#include "audio/listener_settings.h"
#include "audio/music.h"
#include "director/demo_clock.h"
#include "director/envelopes.h"
#include "director/frame.h"
#include "director/statistics_overlay.h"
#include "platform/keys.h"
#include "platform/services.h"
#include "platform/window_backend.h"
#include "timing/startup_moments.h"

const char programTitle[] = "Quorrin - Emberfall";

void handleKeys() {
    if (keyDown[keyF1]) {
        showStatistics = !showStatistics;
        // Clearing the key makes one press act once, although the key may stay held over later
        // passes.
        keyDown[keyF1] = 0;
    }
    if (keyDown[keyEnter]) {
        resetStatistics();
        startFlash();
        keyDown[keyEnter] = 0;
    }
}

void showFirstFrame(bool (*drawFrame)()) {
    drawFrame();
    startupMoments.firstFrameDrawn = StartupMoments::now();
    swapWindowBuffers();
    startupMoments.firstFrameShown = StartupMoments::now();
}

LoopPass runLoopPass(bool (*drawFrame)()) {
    bool quit = false;
    // A pass that takes an event draws nothing, so pending events are drained before the next
    // frame.
    if (takeOneEvent(quit)) return quit ? LoopPass::Ended : LoopPass::TookEvent;
    bool end = false;
    if (active && !drawFrame()) end = true;
    // Escape ends the pass without a swap, so a frame drawn in it is never shown.
    if (!end && keyDown[keyEscape]) end = true;
    else if (!end) swapWindowBuffers();
    handleKeys();  // F1 and Enter run even in the pass that Escape ends
    settleKeyReleases();
    return end ? LoopPass::Ended : LoopPass::Idle;
}

void runLoop(bool (*drawFrame)()) {
    showFirstFrame(drawFrame);
    while (runLoopPass(drawFrame) != LoopPass::Ended) {
    }
}

bool startProgram(bool fixedMode) {
    // The settings must wrap musicControl before createWindow opens the music.
    if (std::string error; !applyListenerSettingsFromEnvironment(error)) {
        std::fprintf(stderr, "cinderveil: %s\n", error.c_str());
        return false;
    }
    if (!windowBackend.openDisplay()) {
        std::fprintf(stderr, "cinderveil: no display to show the window on (is DISPLAY set?)\n");
        return false;
    }
    fullscreen = fixedMode ? true : showMessageBox("fullscreen mode?", programTitle, MessageBoxKind::Question);
    if (!createWindow(programTitle, fixedMode)) {
        std::fprintf(stderr, "cinderveil: %s\n", windowError());
        // createWindow's failure path shuts down the window but not the display, so it is closed
        // here.
        windowBackend.closeDisplay();
        return false;
    }
    return true;
}

void finishProgram() {
    demoClock.musicStarted = false;
    // The flag makes the release run at most once, however often this is reached.
    if (!demoClock.musicReleased) musicControl.release();
    demoClock.musicReleased = true;
    shutdownWindow();
    windowBackend.closeDisplay();
}

int runProgram(bool fixedMode) {
    if (!startProgram(fixedMode)) return 1;
    runLoop(renderFrame);
    finishProgram();
    return 0;
}
