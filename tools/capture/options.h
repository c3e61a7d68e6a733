// The capture tool's command line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "timing/rational.h"

enum class OutputKind { Png, Video };

struct KeyPress {
    Rational time;
    int code = 0;      // virtual-key code, as the live program's key table gives
    std::string name;
};

struct CaptureOptions {
    std::string output;
    OutputKind kind = OutputKind::Png;
    int width = 1280, height = 720;
    Rational rate{60, 1};
    Rational from{0, 1};
    std::optional<Rational> to;
    std::optional<int64_t> frames;
    std::vector<Rational> stills;  // --frame
    std::vector<KeyPress> keys;
    bool quiet = false;
    bool help = false;
    bool force = false;    // an existing output may be replaced
    bool pastEnd = false;  // the range may run past the show's end
};

constexpr int64_t maximumRate = 1000;  // the demo clock counts faster frames as 0 fps
// How far past the show's end a range may run without --past-end, and
// with it.
constexpr int64_t pastEndMarginSeconds = 60;
constexpr int64_t longestCaptureSeconds = 24 * 60 * 60;
// The widest %d field of a PNG name: a frame number of a day at the
// highest rate has 8 digits.
constexpr int widestFrameField = 12;

// Parses argv[1..]; on error returns nothing and sets `error` to one line.
std::optional<CaptureOptions> parseCaptureOptions(int argc, const char* const* argv, std::string& error);

const char* captureUsage();

// The frames to render in order, from frame 0 (earlier ones are simulated
// for the exact state) to the last one written, and which of them are
// written: a range, or the stills. `showEnd` is the default end time.
struct FramePlan {
    int64_t first = 0, end = 0;    // the range [first, end) when there are no stills
    std::vector<int64_t> stills;   // ascending, unique
    int64_t lastFrame() const { return stills.empty() ? end - 1 : stills.back(); }
    int64_t writtenCount() const { return stills.empty() ? end - first : int64_t(stills.size()); }
    bool writes(int64_t frame) const;
};
FramePlan planFrames(const CaptureOptions& options, Rational showEnd);

// Whether the frames asked for lie within the show (ending at `showEnd`)
// and its margin, or within a day with --past-end; one line in `error`
// when not. planFrames() may be called only once this has passed.
bool checkRange(const CaptureOptions& options, Rational showEnd, std::string& error);
