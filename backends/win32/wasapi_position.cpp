#include "backends/win32/wasapi_position.h"

#include <algorithm>

int64_t clockFrames(uint64_t position, uint64_t frequency, int rate) {
    if (frequency == 0 || rate <= 0) return 0;
    // Whole seconds and the rest apart, so that the product cannot overflow
    // for any position a device reaches.
    const uint64_t seconds = position / frequency;
    const uint64_t rest = position % frequency;
    return static_cast<int64_t>(seconds * static_cast<uint64_t>(rate) + rest * static_cast<uint64_t>(rate) / frequency);
}

int64_t framesAfterClock(int64_t written, int64_t played) { return std::max<int64_t>(written - played, 0); }

int64_t WasapiQueue::framesWaiting(int64_t clock, int64_t sinceStart) {
    if (clock - silence_ > written_) silence_ = clock - written_;
    return framesAfterClock(written_, std::min(clock - silence_, std::max<int64_t>(sinceStart, 0)));
}
