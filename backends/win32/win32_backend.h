// What the Win32 backend files share among themselves. Included only by
// them: the rest of the program sees the seams that installWin32Platform()
// fills.
#pragma once
#include <windows.h>
#include <mmsystem.h>

#include <memory>

#include "audio/mp3_decoder.h"
#include "gl/asset_store.h"
#include "platform/offscreen_context.h"
#include "platform/services.h"
#include "platform/window_backend.h"

class SoundDevice;
class StreamMixer;

// Gives the device context the show's pixel format: double-buffered 32-bit
// RGBA with a 16-bit depth buffer, nothing else. False when the system has
// no such format or refuses it.
bool setShowPixelFormat(HDC deviceContext);

// The backend's tables and services.
extern const WindowBackend win32WindowBackend;                       // win32_window.cpp
extern const OffscreenBackend win32OffscreenBackend;                 // win32_offscreen_context.cpp
extern const CounterSource win32Counter;                             // win32_services.cpp
bool win32MessageBox(const char* text, const char* caption, MessageBoxKind kind);
void* win32GlLookup(const char* name);
// The music's format for both outputs: 16-bit PCM stereo at `rate`.
inline WAVEFORMATEX pcmStereoFormat(int rate) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = format.nSamplesPerSec * 4;
    return format;
}
std::unique_ptr<SoundDevice> openWaveOutDevice(StreamMixer& mixer);  // win32_sound_device.cpp
std::unique_ptr<SoundDevice> openWasapiDevice(StreamMixer& mixer);   // wasapi_sound_device.cpp
extern const Mp3Decoder acmMp3Decoder;                               // win32_mp3_decoder.cpp
bool findResourceAsset(const char* type, int id, AssetBlob& blob);   // win32_resources.cpp
