// The loader's raster bars: full-width bands of random colours, some split
// part-way across a line, redrawn differently every frame.
#pragma once
#include <cstdint>

// The generator's state; never reseeded, so it runs on across frames.
constexpr uint32_t randomSeed = 0x0ECAABC0u;
extern uint32_t randomState;

// Advances the state (a 33-bit rotation of the carry bit and the state, an
// add, a mix and a multiply) and returns it as a signed value.
int32_t nextRandom(int carryIn);

struct RasterRect {
    int x, y, w, h;
    float red, green, blue;
};

// Every rectangle one frame of bars draws, in order, consuming the
// generator; returns the count (at most `max`).
int layoutRasterBars(int width, int height, int barHeight, RasterRect* out, int max);

// Opaque and untextured, over the whole window.
void drawRasterBars();
