/*
 * Holds the global drawing size and layout. It derives the integer layout from a width and height,
 * with fixed sizes scaled by ratioX and ratioY.
 */
#include "gl/screen.h"

#include <cmath>

int screenWidth = 0, screenHeight = 0;
ScreenLayout screenLayout;

// Nearest integer, halves to even (the default rounding mode).
static int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

static void setQuad(int* q, int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3) {
    const int v[8] = {x0, y0, x1, y1, x2, y2, x3, y3};
    for (int i = 0; i < 8; ++i) q[i] = v[i];
}

ScreenLayout computeScreenLayout(int w, int h) {
    const int rx = ratioX, ry = ratioY;
    ScreenLayout l{};
    // Both margins use the width. For 1280x720, w / 56 is 22, so starX = 1280 - 54 = 1226 and
    // starY = 720 - 54 = 666.
    l.starX = w - (w / 56 + starSize);
    l.starY = h - (w / 56 + starSize);
    // For h = 720, the value 7.2 rounds to 7.
    l.rasterBarHeight = roundEven(h * 0.01);
    l.consoleCharGap = 2 * rx;
    l.consoleLineGap = 4 * ry;
    l.consoleBorder = 8 * rx;
    l.consoleAdvance = l.consoleCharGap + 2 * rx;
    setQuad(l.consoleGlyphQuad, 2 * rx, 4 * ry, 2 * rx, -4 * ry, -2 * rx, -4 * ry, -2 * rx, 4 * ry);
    setQuad(l.labelQuad, 41 * rx, 8 * rx + 9 * ry, 41 * rx, 8 * rx + ry, 9 * rx, 8 * rx + ry, 9 * rx,
            8 * rx + 9 * ry);
    // For 1280x720: pictureSize = 666, pictureX = round(614 / 2) = 307 and pictureY = round(54 /
    // 2) = 27, which centres the square.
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
