// The sound card side of the music output: a device playing 16-bit stereo
// that takes its buffers from a StreamMixer. Each platform backend has its
// own (SDL's callback device, Windows' WASAPI or waveOut), which the program's entry
// point installs in `openSoundDevice`; until then there is none, and the
// music plays on the silent output.
#pragma once
#include <memory>

class StreamMixer;

class SoundDevice {
public:
    virtual ~SoundDevice() = default;  // closes the device; the callback has returned for good

    // Drops the sound that the device and the sound system still hold, so
    // that stopped music falls silent at once, not a few buffers later;
    // called when no stream plays any more. The mixer is not called while
    // halted.
    virtual void halt() = 0;
    // Takes buffers from the mixer again after halt(); nothing otherwise.
    virtual void resume() = 0;

protected:
    SoundDevice() = default;
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;
};

// Opens a device for the mixer's rate, or returns null without a word on
// standard error when there is no usable sound output. The mixer must
// outlive the device.
using SoundDeviceOpener = std::unique_ptr<SoundDevice> (*)(StreamMixer& mixer);
extern SoundDeviceOpener openSoundDevice;

// The default: no device.
std::unique_ptr<SoundDevice> noSoundDevice(StreamMixer& mixer);
