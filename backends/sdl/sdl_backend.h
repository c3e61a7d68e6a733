// What the SDL backend files share among themselves. Included only by them
// (and by the test of the SDL backend): the rest of the program sees the
// seams that installSdlPlatform() fills.
#pragma once
#include <memory>

#include "platform/offscreen_context.h"
#include "platform/services.h"
#include "platform/window_backend.h"

class SoundDevice;
class StreamMixer;

// The show's pixel format: double-buffered 32-bit colour, 16-bit depth,
// compatibility context. SDL picks the visual when a window is made, so
// this is set before creating any GL surface, live or off-screen.
void setSdlPixelFormat();

// The Windows virtual-key code of an SDL key code; -1 for keys that have
// none.
int virtualKeyFromSdl(int sdlKeycode);

// The backend's tables and services.
extern const WindowBackend sdlWindowBackend;                          // sdl_window.cpp
extern const OffscreenBackend sdlOffscreenBackend;                    // sdl_offscreen_context.cpp
extern const CounterSource sdlCounter;                                // sdl_services.cpp
bool sdlMessageBox(const char* text, const char* caption, MessageBoxKind kind);
void* sdlGlLookup(const char* name);
std::unique_ptr<SoundDevice> openSdlSoundDevice(StreamMixer& mixer);  // sdl_sound_device.cpp
