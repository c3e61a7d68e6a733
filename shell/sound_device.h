// The sound card side of the music output: a device playing 16-bit stereo
// that takes its buffers from a StreamMixer. Each platform backend has its
// own file (SDL's callback device, Windows' waveOut) behind this one class.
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

    // Drops the sound that the device and the sound system still hold, so
    // that stopped music falls silent at once, not a few buffers later;
    // called when no stream plays any more. The mixer is not called while
    // halted.
    void halt();
    // Takes buffers from the mixer again after halt(); nothing otherwise.
    void resume();

    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

private:
    struct Backend; // the platform's own device state
    explicit SoundDevice(std::unique_ptr<Backend> backend);

    std::unique_ptr<Backend> backend_;
};
