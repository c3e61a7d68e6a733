// cinderveil-flashes: a capture of the show measured against the flash
// thresholds for web content. Exit code 0 within them, 1 beyond them, 2 for
// a bad command line or a capture that cannot be read.
#include <cmath>
#include <cstdio>

#include "tools/flashes/cell_grid.h"
#include "tools/flashes/flash_analysis.h"
#include "tools/flashes/frame_source.h"
#include "tools/flashes/options.h"
#include "tools/flashes/report.h"

constexpr int exitBeyond = 1, exitBadInput = 2;

static int fail(const std::string& message) {
    std::fprintf(stderr, "cinderveil-flashes: %s\n", message.c_str());
    return exitBadInput;
}

int main(int argc, char** argv) {
    std::string error;
    auto options = parseFlashOptions(argc, argv, error);
    if (!options) return fail(error + " (--help lists the options)");
    if (options->help) {
        std::fputs(flashUsage(), stdout);
        return 0;
    }
    auto source = options->kind == CaptureKind::PngSequence ? openPngSequence(options->capture, error)
                                                            : openVideo(options->capture, error);
    if (!source) return fail(error);
    const auto rate = options->rate ? options->rate : source->ownRate;
    if (!rate) return fail(options->capture + ": the frame rate is not known; give it with --rate");
    if (source->width < cellsPerAxis || source->height < cellsPerAxis)
        return fail(options->capture + ": " + std::to_string(source->width) + " x " + std::to_string(source->height) +
                    " pixels is too small to measure; it needs at least " + std::to_string(cellsPerAxis) +
                    " each way");

    CaptureTimes times{*rate, 0.0};
    times.from = options->from ? double(options->from->num) / double(options->from->den)
                               : frameSeconds(source->firstNumber, *rate);
    // One second of frames; a window of a fractional rate's frames rounds up.
    const int framesPerWindow = int(std::ceil(double(rate->num) / double(rate->den)));
    const CellGrid grid(source->width, source->height);
    FlashAnalysis analysis(framesPerWindow);
    std::vector<uint8_t> rgb;
    std::vector<CellColour> cells;
    while (source->next(rgb, error)) {
        grid.reduce(rgb.data(), cells);
        analysis.add(cells);
    }
    if (!error.empty()) return fail(error);
    if (analysis.frames() == 0) return fail(options->capture + ": no frames");
    printReport(options->capture, grid, times, analysis);
    return analysis.crossed() ? exitBeyond : 0;
}
