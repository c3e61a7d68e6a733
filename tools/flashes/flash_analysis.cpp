/*
 * Counts general and red flash transitions per cell over a sliding window of framesPerWindow_
 * frames. add feeds each cell to its transition detectors and records the results as bits in the
 * ring row last used by the frame one window earlier. It keeps running per-cell sums by
 * subtracting that old row's bits, then measures the window ending at the new frame. keep tracks
 * the worst window overall and merges windows that cross the area limit into spans.
 */
#include "tools/flashes/flash_analysis.h"

#include <algorithm>

constexpr uint8_t generalBit = 1, redBit = 2;

FlashAnalysis::FlashAnalysis(int framesPerWindow)
    : framesPerWindow_(framesPerWindow),
      luminance_(cellCount),
      red_(cellCount),
      ring_(size_t(framesPerWindow) * cellCount, 0),
      generalTransitions_(cellCount, 0),
      redTransitions_(cellCount, 0) {}

void FlashAnalysis::add(const std::vector<CellColour>& cells) {
    // The row reused is that of frame frames_ − framesPerWindow_; e.g. with 30 frames per window,
    // frame 35 overwrites frame 5's row.
    uint8_t* row = &ring_[size_t(frames_ % framesPerWindow_) * cellCount];
    for (int i = 0; i < cellCount; ++i) {
        // The frame a second ago leaves the window as this one enters.
        if (row[i] & generalBit) --generalTransitions_[i];
        if (row[i] & redBit) --redTransitions_[i];
        row[i] = 0;
        // next is called for every cell on every frame, so each detector sees the cell's whole
        // sequence of values.
        if (luminance_[i].next(cells[i].luminance())) {
            row[i] |= generalBit;
            ++generalTransitions_[i];
        }
        if (red_[i].next(cells[i].redness(), cells[i].saturatedRed())) {
            row[i] |= redBit;
            ++redTransitions_[i];
        }
    }
    ++frames_;
    // A window is measured at every frame, including the first framesPerWindow_ − 1 partial ones.
    keep(measureWindow());
}

WindowFigures FlashAnalysis::measureWindow() const {
    WindowFigures w;
    w.lastFrame = frames_ - 1;
    // Before a full window the first frame is 0; e.g. 10 frames in, at 30 per window, the window
    // covers frames 0 to 9.
    w.firstFrame = std::max<int64_t>(0, frames_ - framesPerWindow_);
    w.general = measureKind(generalTransitions_);
    w.red = measureKind(redTransitions_);
    findFlashingFrames(w);
    return w;
}

// The cells that `where` describes: over the limit, or else with the most.
static bool counted(const FlashFigures& f, int transitions) {
    // Two transitions make a flash, so 7 transitions are 3 flashes and stay within flashLimit.
    const int flashes = transitions / 2;
    // With no cell over the limit, the cells tied for the most flashes are the ones counted.
    return f.cellsOverLimit > 0 ? flashes > flashLimit : flashes > 0 && flashes == f.mostFlashes;
}

FlashFigures FlashAnalysis::measureKind(const std::vector<int>& transitions) const {
    FlashFigures f;
    for (int i = 0; i < cellCount; ++i) {
        const int flashes = transitions[i] / 2;  // a flash is a pair of opposing transitions
        f.mostFlashes = std::max(f.mostFlashes, flashes);
        if (flashes > flashLimit) ++f.cellsOverLimit;
    }
    // With no flashes at all, where stays empty.
    if (f.mostFlashes == 0) return f;
    // Where: the cells over the limit, or else those with the most flashes.
    f.where = CellBox{cellsPerAxis, cellsPerAxis, 0, 0};
    for (int i = 0; i < cellCount; ++i) {
        if (!counted(f, transitions[i])) continue;
        const int column = i % cellsPerAxis, row = i / cellsPerAxis;
        f.where.column0 = std::min(f.where.column0, column);
        f.where.row0 = std::min(f.where.row0, row);
        f.where.column1 = std::max(f.where.column1, column + 1);
        f.where.row1 = std::max(f.where.row1, row + 1);
    }
    return f;
}

void FlashAnalysis::findFlashingFrames(WindowFigures& w) const {
    // A kind within the limits says nothing when the other is beyond them.
    const bool general = w.general.cellsOverLimit > 0 || w.red.cellsOverLimit == 0;
    const bool red = w.red.cellsOverLimit > 0 || w.general.cellsOverLimit == 0;
    // flashingTo below flashingFrom means no flashing frame has been found yet; each later find
    // only moves flashingTo.
    for (int64_t frame = w.firstFrame; frame <= w.lastFrame; ++frame) {
        const uint8_t* row = &ring_[size_t(frame % framesPerWindow_) * cellCount];
        for (int i = 0; i < cellCount; ++i) {
            if ((general && (row[i] & generalBit) && counted(w.general, generalTransitions_[i])) ||
                (red && (row[i] & redBit) && counted(w.red, redTransitions_[i]))) {
                if (w.flashingTo < w.flashingFrom) w.flashingFrom = frame;
                w.flashingTo = frame;
                // One such cell is enough for the frame.
                break;
            }
        }
    }
}

static bool worse(const WindowFigures& a, const WindowFigures& b) {
    const int areaA = std::max(a.general.cellsOverLimit, a.red.cellsOverLimit);
    const int areaB = std::max(b.general.cellsOverLimit, b.red.cellsOverLimit);
    // The larger over-limit area wins, and ties go to the most flashes of one cell; equal windows
    // are not worse, so the earlier one is kept.
    if (areaA != areaB) return areaA > areaB;
    return std::max(a.general.mostFlashes, a.red.mostFlashes) > std::max(b.general.mostFlashes, b.red.mostFlashes);
}

void FlashAnalysis::keep(const WindowFigures& window) {
    // The first window always replaces the default worst_.
    if (frames_ == 1 || worse(window, worst_)) worst_ = window;
    if (!window.crossed()) return;
    // Windows that cross and overlap make one span.
    if (spans_.empty() || window.firstFrame > spans_.back().lastFrame) {
        spans_.push_back(CrossedSpan{window.flashingFrom, window.flashingTo, window});
        return;
    }
    CrossedSpan& span = spans_.back();
    span.lastFrame = std::max(span.lastFrame, window.flashingTo);
    if (worse(window, span.worst)) span.worst = window;
}
