#include "effects/console_frame.h"

#include <cmath>

#include "gl/gl_api.h"
#include "gl/layer_state.h"
#include "gl/screen.h"
#include "gl/screen_helpers.h"

namespace {

// Half-unit multiples of the layout ratio, rounded halves to even.
int half(double units) { return static_cast<int>(std::nearbyint(units * ratioX)); }

// The label picture: texels x 192 to 255, y 0 to 7 of the font atlas, in the
// corner order of labelQuad (bottom right, top right, top left, bottom left).
const float labelTexCoords[8] = {1.0f, 0.03125f, 1.0f, 0.0f, 0.75f, 0.0f, 0.75f, 0.03125f};

// The frame's and the box's rectangles are opaque flat colours; the label is
// an opaque picture from the font atlas.
constexpr LayerState flatRectsState{.texturing = false, .blending = false};
constexpr LayerState labelState{.blending = false};

void setFrameColour(FrameColour colour) {
    switch (colour) {
    case FrameColour::White: glColor3f(1.0f, 1.0f, 1.0f); break;
    case FrameColour::Console: glColor3f(consoleColour[0], consoleColour[1], consoleColour[2]); break;
    case FrameColour::Black: glColor3f(0.0f, 0.0f, 0.0f); break;
    case FrameColour::Red: glColor3f(1.0f, 0.0f, 0.0f); break;
    }
}

}  // namespace

ConsoleRect consoleFrameRect(int i, int W, int H) {
    const int X = ratioX, Y = ratioY;
    const int B = 8 * ratioX;
    using enum FrameColour;
    switch (i) {
    // Title bar, with gaps for the two gadgets.
    case 0: return {B, B, W - half(26.5) - 2 * B, 10 * Y, White};
    case 1: return {W - half(25.5) - B, B, 11 * X, 10 * Y, White};
    case 2: return {W - half(13.5) - B, B, 11 * X, 10 * Y, White};
    case 3: return {W - half(1.5) - B, B, half(1.5), 10 * Y, White};
    // Sides and bottom.
    case 4: return {B, B + 10 * Y, X, H - 10 * Y - 2 * B, White};
    case 5: return {W - X - B, B + 10 * Y, X, H - 10 * Y - 2 * B, White};
    case 6: return {B + X, H - Y - B, W - 2 * X - 2 * B, Y, White};
    // Label box and the two stripes.
    case 7: return {B + X, B + Y, 32 * X, 8 * Y, Console};
    case 8: return {B + half(34.5), B + 2 * Y, W - half(62.5) - 2 * B, 2 * Y, Console};
    case 9: return {B + half(34.5), B + 6 * Y, W - half(62.5) - 2 * B, 2 * Y, Console};
    // The two title-bar gadgets, each of overlapping squares.
    case 10: return {W - half(24.5) - B, B + Y, 7 * X, 6 * Y, Console};
    case 11: return {W - half(23.5) - B, B + 2 * Y, 5 * X, 4 * Y, White};
    case 12: return {W - half(22.5) - B, B + 3 * Y, 7 * X, 6 * Y, Black};
    case 13: return {W - half(12.5) - B, B + Y, 7 * X, 6 * Y, Black};
    case 14: return {W - half(10.5) - B, B + 2 * Y, 7 * X, 7 * Y, Console};
    case 15: return {W - half(9.5) - B, B + 3 * Y, 5 * X, 5 * Y, White};
    // The sizing gadget in the bottom-right corner.
    case 16: return {W - 8 * X - B, H - 9 * Y - B, 7 * X, 8 * Y, White};
    case 17: return {W - 7 * X - B, H - 8 * Y - B, 6 * X, 7 * Y, Console};
    case 18: return {W - 4 * X - B, H - 8 * Y - B, 4 * X, 2 * Y, White};
    case 19: return {W - 7 * X - B, H - 5 * Y - B, 2 * X, 5 * Y, White};
    case 20: return {W - 6 * X - B, H - 7 * Y - B, X, Y, White};
    case 21: return {W - 4 * X - B, H - 5 * Y - B, 2 * X, 3 * Y, White};
    default: return {0, 0, 0, 0, White};
    }
}

ConsoleRect crashBoxRect(int i, int L) {
    const int X = ratioX, Y = ratioY;
    const int A = 2 * ratioX + 2 * ratioX;  // the console advance
    using enum FrameColour;
    switch (i) {
    case 0: return {L - 2 * A, 10 * Y, 47 * A + 2 * X, 2 * Y, Red};
    case 1: return {L - 2 * A, 43 * Y, 47 * A + 2 * X, 2 * Y, Red};
    case 2: return {L - 2 * A, 12 * Y, 2 * X, 31 * Y, Red};
    case 3: return {L + 45 * A, 12 * Y, 2 * X, 31 * Y, Red};
    default: return {0, 0, 0, 0, Red};
    }
}

void drawConsoleFrame() {
    const LayerScope layer(Layer::ConsoleFrame, flatRectsState);
    FrameColour current = FrameColour::White;
    setFrameColour(current);
    for (int i = 0; i < consoleFrameRectCount; ++i) {
        const ConsoleRect r = consoleFrameRect(i, screenWidth, screenHeight);
        if (r.colour != current) {
            current = r.colour;
            setFrameColour(current);
        }
        drawRect(r.x, r.y, r.w, r.h);
    }
    // The label comes from the font atlas, still bound; opaque, in white.
    applyLayerState(labelState);
    setFrameColour(FrameColour::White);
    glLoadIdentity();
    glVertexPointer(2, GL_INT, 0, screenLayout.labelQuad);
    glTexCoordPointer(2, GL_FLOAT, 0, labelTexCoords);
    glDrawArrays(GL_QUADS, 0, 4);
}

void drawCrashBox(float sceneAge, int consoleLeft) {
    if (std::cos(2.0f * sceneAge) <= 0.0f) return;
    const LayerScope layer(Layer::CrashBox, flatRectsState);
    setFrameColour(FrameColour::Red);
    for (int i = 0; i < crashBoxRectCount; ++i) {
        const ConsoleRect r = crashBoxRect(i, consoleLeft);
        drawRect(r.x, r.y, r.w, r.h);
    }
}
