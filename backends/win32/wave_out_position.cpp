#include "backends/win32/wave_out_position.h"

#include <algorithm>

int64_t PlayedFrameCounter::read(PositionUnit unit, uint32_t value) {
    if (unit != unit_) {
        // A device that changes its answer's unit: its new count is taken
        // as it stands, as after a reset.
        unit_ = unit;
        lastValue_ = value;
        total_ = value;
        return frames();
    }
    const uint32_t step = value - lastValue_;  // modulo 2^32: a wrap is a small step
    if (step < 0x80000000u) {
        total_ += step;
        lastValue_ = value;
    }
    return frames();
}

void PlayedFrameCounter::reset() {
    lastValue_ = 0;
    total_ = 0;
}

int64_t PlayedFrameCounter::frames() const {
    return unit_ == PositionUnit::Bytes ? total_ / bytesPerFrame_ : total_;
}

int64_t framesNotYetHeard(int64_t written, int64_t held, std::optional<int64_t> played, int bufferFrames) {
    const int64_t handedBack = written - held;
    if (played && *played < handedBack + bufferFrames) return std::max<int64_t>(0, written - *played);
    return held;
}

int64_t WaveOutQueue::framesWaiting(std::optional<PositionReading> position, int64_t held) {
    std::optional<int64_t> playedFrames;
    if (position) playedFrames = played_.read(position->unit, position->value);
    return framesNotYetHeard(written_, held, playedFrames, bufferFrames_);
}

void WaveOutQueue::reset() {
    written_ = 0;
    played_.reset();
}
