#include "backends/win32/win32_platform.h"

#include "audio/music.h"
#include "audio/sound_device.h"
#include "backends/win32/win32_backend.h"

void installWin32Platform() {
    windowBackend = win32WindowBackend;
    offscreenBackend = win32OffscreenBackend;
    showMessageBox = win32MessageBox;
    counterSource = win32Counter;
    glProcLookup = win32GlLookup;
    openSoundDevice = openWaveOutDevice;
    mp3Decoder = acmMp3Decoder;
    musicControl = streamMusicControl;
    assetLookup = findResourceAsset;
}
