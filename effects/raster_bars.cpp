#include "effects/raster_bars.h"

#include "gl/gl_api.h"
#include "gl/layer_state.h"
#include "gl/screen.h"
#include "gl/screen_helpers.h"

uint32_t randomState = randomSeed;

int32_t nextRandom(int carryIn) {
    const uint32_t s = randomState;
    // The carry bit and the 32 state bits rotate right by 11 as one 33-bit
    // word; bit 10 of the state is the bit that falls out.
    const uint32_t rotated = (s >> 11) | (static_cast<uint32_t>(carryIn & 1) << 21) | (s << 22);
    const uint32_t fallenOut = (s >> 10) & 1u;
    uint32_t a = s + 17u + fallenOut;
    a = (a & 0xFFFF0000u) | ((a ^ rotated) & 0x0000FFFFu);
    a *= rotated;
    a ^= rotated;
    randomState = a;
    return static_cast<int32_t>(a);
}

namespace {

constexpr int colourLimit = 72;

// Opaque flat colours that cover the window.
constexpr LayerState rasterBarsState{.texturing = false, .blending = false};

// The bars consume the generator like the loader they imitate: the green and
// red draws take the comparison of the component before them (below the
// limit), the draw after the split its sign; every other draw takes 0.
struct BarWalk {
    int carry = 0;  // the frame's first draw takes 0
    float red = 0.0f, green = 0.0f, blue = 0.0f;

    int32_t draw() {
        const int32_t r = nextRandom(carry);
        carry = 0;
        return r;
    }
    float component() {
        const int value = draw() % colourLimit + colourLimit;  // 1 to 143
        carry = value < colourLimit ? 1 : 0;
        return static_cast<float>(value) / 256.0f;
    }
    void newColour() {
        blue = component();
        green = component();
        red = component();
        // The red comparison feeds nothing: a row test or the one-in-128
        // test comes next, and both take 0.
        carry = 0;
    }
};

}  // namespace

int layoutRasterBars(int width, int height, int barHeight, RasterRect* out, int max) {
    BarWalk walk;
    int count = 0;
    auto emit = [&](int x, int y, int w, int h) {
        if (count < max) out[count++] = {x, y, w, h, walk.red, walk.green, walk.blue};
    };
    walk.newColour();
    const int lastRow = height / barHeight + 1;
    for (int i = 0; i <= lastRow; ++i) {
        const int y = i * barHeight - barHeight;  // row 0 lies just above the screen
        if (walk.draw() % 8 != 0) {
            emit(0, y, width, barHeight);
            continue;
        }
        const int split = walk.draw() % (width / 4) * 4;
        walk.carry = split < 0 ? 1 : 0;
        if (walk.draw() % 4 == 0) walk.newColour();
        emit(0, y, split, barHeight);
        if (walk.draw() % 128 == 0) walk.newColour();
        emit(split, y, width - split, barHeight);
    }
    return count;
}

void drawRasterBars() {
    // Row count peaks near 150 for the smallest handled windows; two parts each.
    static RasterRect rects[400];
    const int count = layoutRasterBars(screenWidth, screenHeight, screenLayout.rasterBarHeight, rects, 400);
    const LayerScope layer(Layer::RasterBars, rasterBarsState);
    for (int i = 0; i < count; ++i) {
        const RasterRect& r = rects[i];
        glColor3f(r.red, r.green, r.blue);
        drawRect(r.x, r.y, r.w, r.h);
    }
}
