#include "backends/sdl/sdl_platform.h"

#include "audio/mp3_decoder.h"
#include "audio/music.h"
#include "audio/sound_device.h"
#include "backends/sdl/pulse_sound_device.h"
#include "backends/sdl/sdl_backend.h"
#include "gl/asset_store.h"

namespace {

// The sound server's own protocol first: its timing says when the sound is
// heard, a Bluetooth headset's delay included. Then SDL's output, whose
// position rests on an estimate of its queue; without either, the music
// plays on the silent clock.
std::unique_ptr<SoundDevice> openDesktopSoundDevice(StreamMixer& mixer) {
    if (auto device = openPulseSoundDevice(mixer)) return device;
    return openSdlSoundDevice(mixer);
}

} // namespace

void installSdlPlatform() {
    windowBackend = sdlWindowBackend;
    offscreenBackend = sdlOffscreenBackend;
    showMessageBox = sdlMessageBox;
    counterSource = sdlCounter;
    glProcLookup = sdlGlLookup;
    openSoundDevice = openDesktopSoundDevice;
    mp3Decoder = mpg123Decoder;
    musicControl = streamMusicControl;
    assetLookup = findEmbeddedAsset;
}
