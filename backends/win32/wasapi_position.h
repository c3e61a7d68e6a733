// The arithmetic of the WASAPI device's position, kept apart from the device
// so that it can be checked without a sound card.
//
// Does: turns a reading of the audio clock (IAudioClock::GetPosition at
// GetFrequency ticks a second) into frames at the mixer's rate, and decides
// how many of the frames written since the last reset still wait to be heard.
// Does not: call the device; wasapi_sound_device.cpp reads the clock and
// writes the buffers.
// Depends on: nothing but the standard library.
//
// A device that runs dry plays silence and, under Wine, its clock counts
// that silence too (winepulse's clock runs on from the frames it hands to
// the sound server, whoever made them). The clock then passes the frames
// written; what it counted beyond them is not the program's sound, and is
// taken off every later reading, or the position would stay ahead of the
// sound by the length of each underrun.
//
// Nor is Wine's clock a playing position: it counts the frames handed to
// the sound server, which takes a burst of them at each start. Nothing can
// have been heard before the device started, so the played frames are
// never more than the time since the start holds.
#pragma once
#include <cstdint>

// Frames at `rate` a second that the clock's `position` stands for, at
// `frequency` ticks a second. The clock counts in the device's frames, in
// bytes (then its frequency is the byte rate, four bytes a frame of 16-bit
// stereo), or in frames of a converted rate: one scaling covers them all.
// 0 for a clock without a frequency.
int64_t clockFrames(uint64_t position, uint64_t frequency, int rate);

// The frames among the `written` ones (since the last reset) that the clock
// has not played; never below 0.
int64_t framesAfterClock(int64_t written, int64_t played);

// What the device has been given since it started or was last reset, and
// how much of it is not heard yet.
class WasapiQueue {
public:
    // Just before a buffer is written: the frames not yet heard, from the
    // clock's frames read just now and the frames of time since the device
    // started.
    int64_t framesWaiting(int64_t clock, int64_t sinceStart);
    void wrote(int64_t frames) { written_ += frames; }
    // IAudioClient::Reset: the buffer is dropped and the clock is 0 again.
    void reset() { written_ = 0, silence_ = 0; }

private:
    int64_t written_ = 0;
    int64_t silence_ = 0;  // the clock's frames beyond the written ones
};
