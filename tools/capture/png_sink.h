// PNG files of captured frames, written by two workers with stb_image_write
// and zlib, each under a temporary name until it is whole.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "tools/capture/frame_sink.h"
#include "tools/capture/options.h"

// The file name of one frame of a PNG output.
std::string pngFrameName(const std::string& output, int64_t frame, bool sequence);

// Writes the frames that `plan` writes, one file each when it writes more
// than one. An existing file is replaced only with `replace`, and never a
// read-only one; begin() looks at every name first.
std::unique_ptr<FrameSink> makePngSink(const std::string& output, int width, int height, const FramePlan& plan,
                                       bool replace);
