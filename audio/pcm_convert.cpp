/*
 * Turns decoded 16-bit PCM into stereo at the output rate. Mono is first doubled into left and
 * right pairs. Then each output frame is placed at an exact source position, kept as a whole frame
 * plus a fraction by integer arithmetic so it does not drift, and interpolated between its two
 * nearest source frames.
 */
#include "audio/pcm_convert.h"

#include <cmath>

std::vector<int16_t> toStereoAtRate(std::vector<int16_t> samples, int channels, int fromRate, int toRate) {
    if (channels == 1) {
        std::vector<int16_t> stereo(samples.size() * 2);
        for (size_t i = 0; i < samples.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = samples[i];
        samples = std::move(stereo);
    }
    // A rate of zero or below would divide by zero, so the doubled stereo comes back without
    // resampling.
    if (fromRate == toRate || fromRate <= 0 || toRate <= 0) return samples;

    const int64_t inFrames = static_cast<int64_t>(samples.size() / 2);
    // Example: 441 frames at 44100 Hz to 48000 Hz gives 441 × 48000 / 44100 = 480 frames; output
    // frame 1 lies at source frame 0 plus 44100/48000 = 0.91875.
    const int64_t outFrames = inFrames * toRate / fromRate;
    std::vector<int16_t> out(static_cast<size_t>(outFrames) * 2);
    for (int64_t frame = 0; frame < outFrames; ++frame) {
        // The exact source position as a whole frame and a fraction.
        const int64_t scaled = frame * fromRate;
        const int64_t left = scaled / toRate;
        const double fraction = static_cast<double>(scaled % toRate) / toRate;
        // The last source frame has no neighbour, so it is paired with itself.
        const int64_t right = left + 1 < inFrames ? left + 1 : left;
        for (int c = 0; c < 2; ++c) {
            const double a = samples[static_cast<size_t>(left * 2 + c)];
            const double b = samples[static_cast<size_t>(right * 2 + c)];
            out[static_cast<size_t>(frame * 2 + c)] = static_cast<int16_t>(std::lround(a + (b - a) * fraction));
        }
    }
    return out;
}
