// The one window of the program and its GL context: creation, shutdown and
// the events that keep the activity flag, the keys and the screen size. The
// platform's calls go through `windowBackend` (platform/window_backend.h);
// nothing here knows the platform. Drawing code reads gl/screen.h, not this.
#pragma once
#include <cstdint>

#include "gl/screen.h"

constexpr int colourBits = 32;

extern int windowWidth, windowHeight;    // windowed client size; follows every resize
extern int desktopWidth, desktopHeight;  // the display's size (1024 x 768 in the fixed build)
extern bool fullscreen;
extern bool active;                      // cleared while minimised
extern int32_t keyDown[256];             // indexed by Windows virtual-key code

// What window creation sets before the context exists: the screen size,
// the frame statistics' bounds, the star mesh and the layout. The off-screen
// capture calls it too, so both start the show from the same state.
void prepareScreen(int width, int height);

// The show's own start-up that window creation runs once the context is
// current: the music is opened before the window is shown, the GPU pipeline
// started after. Replaceable, so that the order is seen without sound or GL.
struct ShowStart {
    void (*openMusic)();
    bool (*startPipeline)();
};
extern ShowStart showStart;
extern const ShowStart realShowStart;

// Creates the window, the GL context, opens the music and starts the
// pipeline. On failure everything made so far is taken down and the reason
// is in windowError().
bool createWindow(const char* title, bool fixedMode);
const char* windowError();

// What the last createWindow obtained for the swap: -1 adaptive vertical
// sync, 1 vertical sync, 0 none (frames as fast as they are drawn).
int swapInterval();

// Takes the window down in order; each failed release is reported in a
// "SHUTDOWN ERROR" box.
void shutdownWindow();

// Takes at most one pending event and handles it; returns false when the
// queue was empty. `quit` is set when the event asks the program to end.
bool takeOneEvent(bool& quit);

// Called after the loop's key handling in every idle pass, drawn or
// minimised: applies the key releases that arrived before any pass had seen
// the key held.
void settleKeyReleases();

void swapWindowBuffers();
