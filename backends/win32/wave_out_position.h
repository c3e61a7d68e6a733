// The arithmetic of the waveOut device's position, kept apart from the
// device so that it can be checked without a sound card.
//
// Does: counts the frames written since the device opened or was last
// reset, unfolds the device's 32-bit position counter (samples or bytes)
// into frames played since then, and decides how many written frames still
// wait to be heard.
// Does not: call the device; win32_sound_device.cpp reads the counter, looks
// at the buffers and writes them.
// Depends on: nothing but the standard library.
#pragma once
#include <cstdint>
#include <optional>

// The unit a waveOut device answered a position request in.
enum class PositionUnit { Samples, Bytes };

// Frames played since the device's last reset, from the readings of its
// position counter. The counter is 32 bits wide: in samples it wraps after
// 2^32 frames (27 hours at 44100 Hz), in bytes after 2^32 bytes (6.8 hours
// of 16-bit stereo). Readings come every few milliseconds, so any step of
// less than half the counter's range is taken as forward, across a wrap
// too; a larger one is the counter going back, and is ignored, so the
// count never decreases.
class PlayedFrameCounter {
public:
    explicit PlayedFrameCounter(int bytesPerFrame) : bytesPerFrame_(bytesPerFrame) {}

    // One reading of the counter; returns the frames played since the reset.
    int64_t read(PositionUnit unit, uint32_t value);
    // The device counts from 0 again (waveOutReset).
    void reset();

private:
    int64_t frames() const;

    const int bytesPerFrame_;
    PositionUnit unit_ = PositionUnit::Samples;
    uint32_t lastValue_ = 0;
    int64_t total_ = 0;  // in unit_, the wraps unfolded
};

// The frames among the `written` ones (since the last reset) that are not
// yet heard, just before the next buffer is written. `held` is the frames
// of the buffers the device has not handed back, `played` what its
// position says it has played (none when it cannot tell).
//
// waveOut hands a buffer back once it has played it, so a position that
// counts played frames is less than one buffer past the frames handed back.
// Such a position tells the queue to the frame. A position further ahead
// counts something else: Wine's waveOut counts the frames it has copied into
// its own mixing buffer, which at four buffers is everything written. Then,
// and when the device cannot tell, the buffers it still holds are the queue.
int64_t framesNotYetHeard(int64_t written, int64_t held, std::optional<int64_t> played, int bufferFrames);

// One reading of the device's position counter, in the unit it answered in.
struct PositionReading {
    PositionUnit unit = PositionUnit::Samples;
    uint32_t value = 0;
};

// What the device has been given since it opened or was last reset, and
// how much of it is not heard yet. One reset starts the written frames and
// the position counter again together, as waveOutReset does the device's.
class WaveOutQueue {
public:
    WaveOutQueue(int bufferFrames, int bytesPerFrame) : bufferFrames_(bufferFrames), played_(bytesPerFrame) {}

    // Just before a buffer is written: the frames not yet heard, from the
    // position read just now (none when the device cannot tell) and the
    // frames of the buffers the device has not handed back, looked at after.
    int64_t framesWaiting(std::optional<PositionReading> position, int64_t held);
    // A buffer of `frames` went to the device.
    void wrote(int64_t frames) { written_ += frames; }
    // waveOutReset: the buffers are dropped and the position is 0 again.
    void reset();

private:
    const int bufferFrames_;
    int64_t written_ = 0;
    PlayedFrameCounter played_;
};
