// The program's one clock: seconds since construction, from the
// high-resolution counter, stored as a float.
#pragma once
#include <cstdint>

class FrameTimer {
public:
    FrameTimer();
    void update();
    float totalSeconds() const { return total_; }

private:
    int64_t frequency_ = 0;
    double frequencyFloating_ = 0.0;
    double origin_ = 0.0;
    int64_t currentCount_ = 0;
    double currentCountFloating_ = 0.0;
    float total_ = 0.0f;
};

// Created by the pipeline start-up, deleted by window shutdown.
extern FrameTimer* frameTimer;
