// The flash measurement's command line.
#pragma once
#include <optional>
#include <string>

#include "timing/rational.h"

enum class CaptureKind { Video, PngSequence };

struct FlashOptions {
    std::string capture;
    CaptureKind kind = CaptureKind::Video;  // PNG frames when the name has a %d field
    std::optional<Rational> rate;
    std::optional<Rational> from;  // show time of the first frame
    bool help = false;
};

// Parses argv[1..]; on error returns nothing and sets `error` to one line.
std::optional<FlashOptions> parseFlashOptions(int argc, const char* const* argv, std::string& error);

const char* flashUsage();
