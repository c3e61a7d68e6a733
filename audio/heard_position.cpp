#include "audio/heard_position.h"

#include <algorithm>
#include <cmath>
#include <limits>

int64_t estimateHeardFrames(const OutputStamp& stamp, double now, int rate) {
    double elapsed = std::max(0.0, now - stamp.time);
    double heardAtStamp = static_cast<double>(stamp.delivered - stamp.queued);
    double ceiling = heardAtStamp + static_cast<double>(stamp.chunk);
    double heard = std::min(heardAtStamp + std::floor(elapsed * rate), ceiling);
    return heard > 0.0 ? static_cast<int64_t>(heard) : 0;
}

OutputStamp freeRunningStamp(double time) {
    // A chunk of 2^53 frames (6500 years at 44100 Hz) is "no end" while
    // staying exact in double precision.
    return OutputStamp{time, 0, 0, int64_t{1} << 53};
}
