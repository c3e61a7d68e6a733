// An H.264 video (libx264, yuv420p) of the captured frames: raw RGB frames
// piped to an ffmpeg process, then the soundtrack muxed in by a second one.
// The video appears under its final name only when both have succeeded.
#pragma once
#include <memory>
#include <string>

#include "timing/rational.h"
#include "tools/capture/frame_sink.h"

// Fails in begin() without ffmpeg, or when `output` exists and `replace`
// is not given (see outputNameUsable).
std::unique_ptr<FrameSink> makeVideoSink(const std::string& output, int width, int height, Rational rate,
                                         bool replace);
