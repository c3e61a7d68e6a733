// The measurement's words: the capture, the worst second, every stretch
// beyond the thresholds, and the verdict, on standard output.
#pragma once
#include <string>

#include "timing/rational.h"
#include "tools/flashes/cell_grid.h"
#include "tools/flashes/flash_analysis.h"

struct CaptureTimes {
    Rational rate;
    double from = 0.0;  // show time of frame 0
    double seconds(int64_t frame) const;
};

void printReport(const std::string& capture, const CellGrid& grid, const CaptureTimes& times,
                 const FlashAnalysis& analysis);
