// Time for an off-screen capture comes from the frame number, not the wall
// clock: the frame timer reads frame / rate exactly, and the music position
// is the time since the frame that asked for playback. Two captures of the
// same frames therefore see the same clock, bit for bit.
#pragma once
#include <cstdint>

#include "timing/rational.h"

struct CaptureClock {
    Rational rate{60, 1};
    int64_t frame = 0;          // the frame being drawn
    int64_t playFrame = -1;     // the frame that requested playback; -1 before
    int64_t stopFrame = -1;     // the frame that stopped the music; -1 before
};
extern CaptureClock captureClock;

// Replaces the frame timer's counter and the music control. The counter's
// frequency is the rate's numerator and its count frame × denominator, so
// the timer's quotient is exact integer arithmetic until the last division.
void installCaptureClock(Rational rate);

// Puts back the counter and the music control that it replaced.
void removeCaptureClock();
