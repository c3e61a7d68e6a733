// The flash count of a capture, frame by frame: every one-second window is
// checked against the three-flash limit over the area limit, for general
// and for red flashes.
//
// A cell flashes too often in a window when it makes more than three pairs
// of opposing transitions in it. The flashes of different cells in the
// same second count as concurrent, wherever they are on the screen: the
// window crosses the thresholds when the cells that flash too often cover
// more than a quarter of a 10° field (1/36 of the screen) together.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/flashes/cell_grid.h"
#include "tools/flashes/transitions.h"

constexpr int flashLimit = 3;  // flashes allowed in any one second
static_assert(cellsPerAxis % 6 == 0, "a quarter of a 10° field must be whole cells");
constexpr int areaLimitCells = cellCount / 36;  // cells allowed to flash too often together

// Cells [column0, column1) × [row0, row1); empty when column1 is 0.
struct CellBox {
    int column0 = 0, row0 = 0, column1 = 0, row1 = 0;
    bool empty() const { return column1 == 0; }
};

// One kind of flash (general or red) in one window.
struct FlashFigures {
    int cellsOverLimit = 0;  // cells flashing more than three times
    int mostFlashes = 0;     // the most flashes of any one cell
    CellBox where;           // the cells over the limit, else those with the most flashes
    bool crossed() const { return cellsOverLimit > areaLimitCells; }
};

struct WindowFigures {
    int64_t firstFrame = 0, lastFrame = -1;  // frames of the capture, inclusive
    // The first and last frame of the window with a transition in the
    // cells that the boxes below hold: when in the second the flashing is.
    int64_t flashingFrom = 0, flashingTo = -1;
    FlashFigures general, red;
    bool crossed() const { return general.crossed() || red.crossed(); }
};

// The frames in which the thresholds are crossed, from the first
// transition of the first window that crosses them to the last transition
// of the last, with the worst window among them.
struct CrossedSpan {
    int64_t firstFrame = 0, lastFrame = 0;
    WindowFigures worst;
};

class FlashAnalysis {
public:
    // A window of this many frames is one second of the capture.
    explicit FlashAnalysis(int framesPerWindow);

    // The next frame's cells.
    void add(const std::vector<CellColour>& cells);

    int64_t frames() const { return frames_; }
    // The worst window of the capture: the largest area over the limit, then
    // the most flashes; the earliest of equals.
    const WindowFigures& worst() const { return worst_; }
    const std::vector<CrossedSpan>& crossedSpans() const { return spans_; }
    bool crossed() const { return !spans_.empty(); }

private:
    WindowFigures measureWindow() const;
    FlashFigures measureKind(const std::vector<int>& transitions) const;
    void findFlashingFrames(WindowFigures& window) const;
    void keep(const WindowFigures& window);

    int framesPerWindow_;
    int64_t frames_ = 0;
    std::vector<LuminanceTransitions> luminance_;
    std::vector<RedTransitions> red_;
    // The transitions of the window's frames, a ring of framesPerWindow_
    // rows of cellCount flags (bit 0 general, bit 1 red), and their sums.
    std::vector<uint8_t> ring_;
    std::vector<int> generalTransitions_, redTransitions_;
    WindowFigures worst_;
    std::vector<CrossedSpan> spans_;
};
