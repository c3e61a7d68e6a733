#include "backends/win32/win32_platform.h"

#include "audio/music.h"
#include "audio/sound_device.h"
#include "backends/win32/win32_backend.h"

namespace {

// WASAPI first: its clock tells when the sound is heard, where waveOut's
// buffers come back when they are copied, not played. waveOut is there for
// the systems without it.
std::unique_ptr<SoundDevice> openWin32SoundDevice(StreamMixer& mixer) {
    if (auto device = openWasapiDevice(mixer)) return device;
    return openWaveOutDevice(mixer);
}

} // namespace

void installWin32Platform() {
    windowBackend = win32WindowBackend;
    offscreenBackend = win32OffscreenBackend;
    showMessageBox = win32MessageBox;
    counterSource = win32Counter;
    glProcLookup = win32GlLookup;
    openSoundDevice = openWin32SoundDevice;
    mp3Decoder = acmMp3Decoder;
    musicControl = streamMusicControl;
    assetLookup = findResourceAsset;
}
