/*
 * Reduces an 8-bit sRGB frame to cellsPerAxis × cellsPerAxis averages in linear light. The
 * constructor maps every pixel column and row to its cell once and counts the pixels in each cell.
 * reduce then sums the linearised channels of each cell through those maps and divides by the
 * counts. The conversion uses a 256-entry table built on first use.
 */
#include "tools/flashes/cell_grid.h"

#include <array>
#include <cmath>

float CellColour::luminance() const { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

// A zero sum (black) is never saturated red, and the check avoids dividing by zero.
bool CellColour::saturatedRed() const {
    const float sum = r + g + b;
    return sum > 0.0f && r / sum >= 0.8f;
}

float CellColour::redness() const {
    const float value = (r - g - b) * 320.0f;
    return value > 0.0f ? value : 0.0f;
}

static std::array<float, 256> makeLinearTable() {
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const double c = i / 255.0;
        // The sRGB decoding curve: linear up to 0.04045, a 2.4 power above; e.g. 128 gives about
        // 0.216.
        table[i] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return table;
}

float linearFromSrgb(uint8_t value) {
    static const std::array<float, 256> table = makeLinearTable();
    return table[value];
}

CellGrid::CellGrid(int width, int height)
    : width_(width), height_(height), cellOfColumn_(width), cellOfRow_(height), pixelsInCell_(cellCount, 0.0f) {
    // Integer division spreads the columns evenly; e.g. with 100 columns, column 50 is in cell 12
    // and column 99 in cell 23.
    for (int x = 0; x < width; ++x) cellOfColumn_[x] = x * cellsPerAxis / width;
    for (int y = 0; y < height; ++y) cellOfRow_[y] = y * cellsPerAxis / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixelsInCell_[cellOfRow_[y] * cellsPerAxis + cellOfColumn_[x]] += 1.0f;
}

void CellGrid::reduce(const uint8_t* rgb, std::vector<CellColour>& cells) const {
    cells.assign(cellCount, CellColour{});
    for (int y = 0; y < height_; ++y) {
        CellColour* row = &cells[size_t(cellOfRow_[y]) * cellsPerAxis];
        const uint8_t* pixel = rgb + size_t(y) * size_t(width_) * 3;
        for (int x = 0; x < width_; ++x, pixel += 3) {
            CellColour& cell = row[cellOfColumn_[x]];
            cell.r += linearFromSrgb(pixel[0]);
            cell.g += linearFromSrgb(pixel[1]);
            cell.b += linearFromSrgb(pixel[2]);
        }
    }
    for (int i = 0; i < cellCount; ++i) {
        // No count is zero while each axis has at least cellsPerAxis pixels.
        cells[i].r /= pixelsInCell_[i];
        cells[i].g /= pixelsInCell_[i];
        cells[i].b /= pixelsInCell_[i];
    }
}
