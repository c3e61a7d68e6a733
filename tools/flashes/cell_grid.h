// A frame reduced to a grid of cells, each the mean of its pixels in linear
// light. Averaging first keeps the television pass's per-pixel noise, which
// moves single pixels by more than a flash's contrast every frame, from
// counting as flashes: what flashes for the eye is an area, not a pixel.
#pragma once
#include <cstdint>
#include <vector>

struct CellColour {
    float r = 0.0f, g = 0.0f, b = 0.0f;  // linear sRGB, 0 to 1

    // 0.2126 R + 0.7152 G + 0.0722 B.
    float luminance() const;
    // A saturated red: R / (R + G + B) at least 0.8.
    bool saturatedRed() const;
    // (R - G - B) × 320, negative values as 0: the red flash's measure.
    float redness() const;
};

// Cells per axis. A 10° field at a normal viewing distance is a third of
// the screen each way (341 × 256 pixels on a 1024 × 768 screen), so it
// spans 8 × 8 cells and a quarter of it, the area limit, 16 cells.
constexpr int cellsPerAxis = 24;
constexpr int cellCount = cellsPerAxis * cellsPerAxis;

class CellGrid {
public:
    // The frame's size; each needs at least one pixel per cell.
    CellGrid(int width, int height);

    // Packed 8-bit RGB rows, sRGB encoded; `cells` receives cellCount values,
    // row by row from the top.
    void reduce(const uint8_t* rgb, std::vector<CellColour>& cells) const;

    int width() const { return width_; }
    int height() const { return height_; }
    // The first pixel column of a column of cells, the first row of a row;
    // column or row cellsPerAxis gives the frame's width or height.
    int columnStart(int column) const { return column * width_ / cellsPerAxis; }
    int rowStart(int row) const { return row * height_ / cellsPerAxis; }

private:
    int width_, height_;
    std::vector<int> cellOfColumn_, cellOfRow_;
    std::vector<float> pixelsInCell_;
};

// sRGB-encoded 0 to 255 to linear light, 0 to 1.
float linearFromSrgb(uint8_t value);
