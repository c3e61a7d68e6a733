// The one window of the program, its GL context and the screen layout that
// every drawing layer reads. Nothing here exposes SDL.
#pragma once
#include <cstdint>

constexpr int ratioX = 4;
constexpr int ratioY = 4;
constexpr int colourBits = 32;
constexpr int starSize = 32;

extern int windowWidth, windowHeight;    // windowed client size; follows every resize
extern int desktopWidth, desktopHeight;  // the display's size (1024 x 768 in the fixed build)
extern int screenWidth, screenHeight;    // drawing size; follows every resize
extern bool fullscreen;
extern bool active;                      // cleared while minimised
extern int32_t keyDown[256];             // indexed by Windows virtual-key code

// Integer layout derived once, at window creation, from the screen size.
struct ScreenLayout {
    int starX, starY;
    int rasterBarHeight;
    int consoleCharGap, consoleLineGap, consoleBorder, consoleAdvance;
    int consoleGlyphQuad[8];
    int labelQuad[8];
    int pictureSize, pictureX, pictureY;
    int pictureQuad[8];
    int screenQuad[8];
    int overlayCell[2];
    int overlayOrigin[2];
    int overlayGlyphQuad[8];
};
extern ScreenLayout screenLayout;

ScreenLayout computeScreenLayout(int width, int height);

// What window creation sets before the context exists: the screen size,
// the frame statistics' bounds, the star mesh and the layout. The off-screen
// capture calls it too, so both start the show from the same state.
void prepareScreen(int width, int height);

// The show's pixel format: double-buffered 32-bit colour, 16-bit depth,
// compatibility context. Set before creating any GL surface.
void setGlPixelFormat();

// Creates the window, the GL context, opens the music and starts the
// pipeline. On failure everything made so far is taken down and the reason
// is in windowError().
bool createWindow(const char* title, bool fixedMode);
const char* windowError();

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
