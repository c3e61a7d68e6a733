// The last stage of the render: bus compression, the master limiter and the
// 16-bit WAV file.
#pragma once

#include <string>
#include <vector>

#include "tools/music/dsp.h"

namespace music {

// Ducks a bus by the given per-sample gain curve (the side-chain pump).
void applyGain(Stereo& bus, const std::vector<float>& gain);

// Gentle stereo-linked compressor that glues the mix together.
void compress(Stereo& mix, double thresholdDb, double ratio, double attackSeconds,
              double releaseSeconds);

// Removes DC and sub-sonic rumble below `cutoffHz`.
void highpass(Stereo& mix, double cutoffHz);
void lowpass(Stereo& mix, double cutoffHz);

// Rounds off peaks above `kneeDb` so that they approach `ceilingDb`
// smoothly: the kick's first cycle loses its tip instead of pumping the limiter.
void softClip(Stereo& mix, double kneeDb, double ceilingDb);

// Look-ahead peak limiter: no sample leaves above `ceilingDb`.
void limit(Stereo& mix, double ceilingDb, double lookAheadSeconds, double releaseSeconds);

// Writes 16-bit stereo PCM, rounding to the nearest step.
bool writeWav(const std::string& path, const Stereo& mix);

}  // namespace music
