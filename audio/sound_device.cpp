/*
 * The default opener yields no device, so the silent output is used.
 */
#include "audio/sound_device.h"

std::unique_ptr<SoundDevice> noSoundDevice(StreamMixer&) { return nullptr; }

constinit SoundDeviceOpener openSoundDevice = noSoundDevice;
