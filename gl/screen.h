// The drawing size and the integer screen layout that every drawing layer
// reads. They are the window's values: window creation and the off-screen
// capture set them, and every resize updates the size. Plain values only;
// the drawing code reads this header and never the window's.
#pragma once

constexpr int ratioX = 4;  // layout units in pixels, printed by the overlay as RATIO
constexpr int ratioY = 4;
constexpr int starSize = 32;

extern int screenWidth, screenHeight;  // drawing size; follows every resize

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
