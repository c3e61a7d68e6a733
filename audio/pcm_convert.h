// 16-bit PCM from a decoder into the output's form: stereo at the output's
// rate. Platform-free; the Windows decoder needs it because the system's
// codec gives the file's own rate and channels.
#pragma once
#include <cstdint>
#include <vector>

// Interleaved samples of `channels` (1 or 2) at `fromRate` into interleaved
// stereo at `toRate`: mono is doubled, another rate is resampled linearly so
// that the sound keeps its speed and its length (inFrames × toRate / fromRate,
// rounded down). The same rate and stereo come back unchanged.
std::vector<int16_t> toStereoAtRate(std::vector<int16_t> samples, int channels, int fromRate, int toRate);
