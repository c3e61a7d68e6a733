// The arithmetic of the WASAPI device's position, kept apart from the device
// so that it can be checked without a sound card.
//
// Does: turns a reading of the audio clock (IAudioClock::GetPosition at
// GetFrequency ticks a second) into frames at the mixer's rate, and decides
// how many of the frames written since the last reset still wait to be heard.
// Does not: call the device; wasapi_sound_device.cpp reads the clock and
// writes the buffers.
// Depends on: nothing but the standard library.
#pragma once
#include <cstdint>

// Frames at `rate` a second that the clock's `position` stands for, at
// `frequency` ticks a second. The clock counts in the device's frames, in
// bytes (then its frequency is the byte rate, four bytes a frame of 16-bit
// stereo), or in frames of a converted rate: one scaling covers them all.
// 0 for a clock without a frequency.
int64_t clockFrames(uint64_t position, uint64_t frequency, int rate);

// The frames among the `written` ones (since the last reset) not yet heard:
// those the clock has not played, plus `latencyFrames` that the sound
// system still holds after the clock's point. Never below 0 nor beyond what
// was written.
int64_t framesAfterClock(int64_t written, int64_t played, int64_t latencyFrames);
