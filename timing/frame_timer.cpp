/*
 * Reads the counter source once at construction as the origin. Each update() then turns the count
 * since that origin into float seconds, which totalSeconds() returns.
 */
#include "timing/frame_timer.h"

#include "platform/services.h"

FrameTimer* frameTimer = nullptr;

FrameTimer::FrameTimer() {
    frequency_ = counterSource.frequency();
    frequencyFloating_ = static_cast<double>(frequency_);
    origin_ = static_cast<double>(counterSource.count());
}

void FrameTimer::update() {
    currentCount_ = counterSource.count();
    currentCountFloating_ = static_cast<double>(currentCount_);
    total_ = static_cast<float>((currentCountFloating_ - origin_) / frequencyFloating_);
}
