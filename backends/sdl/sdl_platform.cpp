#include "backends/sdl/sdl_platform.h"

#include "audio/mp3_decoder.h"
#include "audio/music.h"
#include "audio/sound_device.h"
#include "backends/sdl/sdl_backend.h"
#include "gl/asset_store.h"

void installSdlPlatform() {
    windowBackend = sdlWindowBackend;
    offscreenBackend = sdlOffscreenBackend;
    showMessageBox = sdlMessageBox;
    counterSource = sdlCounter;
    glProcLookup = sdlGlLookup;
    openSoundDevice = openSdlSoundDevice;
    mp3Decoder = mpg123Decoder;
    musicControl = streamMusicControl;
    assetLookup = findEmbeddedAsset;
}
