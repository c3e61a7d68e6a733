/*
 * Prints the measurement as plain text on standard output: the capture's size, rate and show-time
 * span, the limits applied, the worst one-second window with its scenes, each stretch beyond the
 * thresholds and a final verdict. Frame numbers become show seconds through CaptureTimes, and cell
 * boxes become pixel ranges through the CellGrid. A stretch's length is summed into the verdict
 * line's total as each stretch is printed.
 */
#include "tools/flashes/report.h"

#include <cstdio>

#include "tools/flashes/show_scenes.h"

// The show time at which a frame starts: the capture's offset plus the frame's own time at the
// capture rate.
double CaptureTimes::seconds(int64_t frame) const { return from + frameSeconds(frame, rate); }

// Share of the screen in percent: the cells counted over the grid's total cellCount, times 100.
static double percentOfScreen(int cells) { return 100.0 * cells / cellCount; }

// Only the first pixel of each edge cell is printed, so column1 and row1 appear as the start of
// those cells, not their last pixel.
static std::string pixelBox(const CellGrid& grid, const CellBox& box) {
    char text[96];
    std::snprintf(text, sizeof text, "x %d-%d, y %d-%d", grid.columnStart(box.column0), grid.columnStart(box.column1),
                  grid.rowStart(box.row0), grid.rowStart(box.row1));
    return text;
}

// Three forms. If any cells are over the limit, it prints their share of the screen and their
// ratio to areaLimitCells, where 2.0 means twice the allowed area. If there are flashes but no
// cells over, it prints only the place. If there are no flashes, it prints the count alone.
static void printKind(const char* kind, const CellGrid& grid, const FlashFigures& f) {
    std::printf("  %s flashes: up to %d in one second", kind, f.mostFlashes);
    if (f.cellsOverLimit > 0) {
        std::printf("; more than %d over %.1f %% of the screen (%.1f times the limit), at %s\n", flashLimit,
                    percentOfScreen(f.cellsOverLimit), double(f.cellsOverLimit) / areaLimitCells,
                    pixelBox(grid, f.where).c_str());
    } else if (f.mostFlashes > 0) {
        std::printf(", at %s\n", pixelBox(grid, f.where).c_str());
    } else {
        std::printf("\n");
    }
}

static void printWindow(const CellGrid& grid, const CaptureTimes& times, const WindowFigures& w) {
    // The end is the start of the frame after lastFrame, so the last frame's whole duration
    // counts.
    const double from = times.seconds(w.firstFrame), to = times.seconds(w.lastFrame + 1);
    std::printf("Worst second: %.3f to %.3f s", from, to);
    // When flashingTo is below flashingFrom, the window has no flashing frames, and no scene names
    // are printed.
    if (w.flashingTo >= w.flashingFrom)
        std::printf(" (%s)",
                    scenesBetween(times.seconds(w.flashingFrom), times.seconds(w.flashingTo + 1)).c_str());
    std::printf("\n");
    printKind("general", grid, w.general);
    printKind("red", grid, w.red);
}

void printReport(const std::string& capture, const CellGrid& grid, const CaptureTimes& times,
                 const FlashAnalysis& analysis) {
    std::printf("%s: %lld frames of %d x %d at %s frames a second, show time %.3f to %.3f s\n", capture.c_str(),
                static_cast<long long>(analysis.frames()), grid.width(), grid.height(),
                formatRational(times.rate).c_str(), times.seconds(0), times.seconds(analysis.frames()));
    std::printf("Limits: %d flashes in any one second, over at most 1/36 of the screen together "
                "(%.1f %%, a quarter of a 10-degree field; cells of %d x %d pixels)\n",
                flashLimit, percentOfScreen(areaLimitCells), grid.width() / cellsPerAxis,
                grid.height() / cellsPerAxis);
    printWindow(grid, times, analysis.worst());
    double total = 0.0;
    for (const CrossedSpan& span : analysis.crossedSpans()) {
        const double from = times.seconds(span.firstFrame), to = times.seconds(span.lastFrame + 1);
        // The total adds each stretch's length in seconds for the verdict line.
        total += to - from;
        // Each stretch is reported by whichever kind covers more cells over the limit. A tie picks
        // general, and the address comparison below names the kind chosen.
        const FlashFigures& f =
            span.worst.general.cellsOverLimit >= span.worst.red.cellsOverLimit ? span.worst.general : span.worst.red;
        std::printf("Beyond the thresholds: %.3f to %.3f s (%s): up to %d %s flashes in one second over %.1f %% "
                    "of the screen\n",
                    from, to, scenesBetween(from, to).c_str(), f.mostFlashes,
                    &f == &span.worst.general ? "general" : "red", percentOfScreen(f.cellsOverLimit));
    }
    if (analysis.crossed()) {
        std::printf("Result: BEYOND the thresholds in %zu stretch%s, %.1f s in all\n", analysis.crossedSpans().size(),
                    analysis.crossedSpans().size() == 1 ? "" : "es", total);
    } else {
        std::printf("Result: within the thresholds\n");
    }
}
