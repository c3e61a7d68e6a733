// The Linux desktop's sound output through the PulseAudio protocol, which
// PulseAudio speaks and PipeWire serves through pipewire-pulse.
#pragma once
#include <memory>

class SoundDevice;
class StreamMixer;

// Opens a playback stream on the default sink when a server answers within
// 2 s (PULSE_SERVER names one, or $XDG_RUNTIME_DIR/pulse/native exists);
// null, without a word on standard error, otherwise. Never starts a server.
std::unique_ptr<SoundDevice> openPulseSoundDevice(StreamMixer& mixer);
