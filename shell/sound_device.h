// The sound card side of the music output: an SDL callback device playing
// 16-bit stereo that takes its buffers from a StreamMixer.
#pragma once
#include <cstdint>
#include <memory>

class StreamMixer;

class SoundDevice {
public:
    // Opens a device for the mixer's rate, or returns null without a word
    // on standard error when there is no usable sound output. The mixer must
    // outlive the device.
    static std::unique_ptr<SoundDevice> open(StreamMixer& mixer);
    ~SoundDevice(); // closes the device; the callback has returned for good

    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

private:
    explicit SoundDevice(StreamMixer& mixer) : mixer_(mixer) {}
    static void callback(void* self, uint8_t* stream, int length);

    StreamMixer& mixer_;
    int64_t queuedFrames_ = 0; // set before the device first calls back
    uint32_t device_ = 0;
};
