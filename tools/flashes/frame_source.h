// The frames of a capture, in order, as packed 8-bit RGB rows.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "timing/rational.h"

class FrameSource {
public:
    virtual ~FrameSource() = default;

    // The next frame into `rgb` (width × height × 3 bytes). False at the end,
    // and on a failure, which sets `error` to one line.
    virtual bool next(std::vector<uint8_t>& rgb, std::string& error) = 0;

    int width = 0, height = 0;
    // What the capture itself says: a video's frame rate, the number of a
    // PNG sequence's first frame.
    std::optional<Rational> ownRate;
    int64_t firstNumber = 0;
};

// A video that ffmpeg reads, decoded through a pipe. Nothing, with `error`
// set, when ffmpeg is missing or cannot read it.
std::unique_ptr<FrameSource> openVideo(const std::string& path, std::string& error);

// PNG files named by a pattern with one %d field (frame-%05d.png), numbered
// without gaps from the lowest number found.
std::unique_ptr<FrameSource> openPngSequence(const std::string& pattern, std::string& error);
