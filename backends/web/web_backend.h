// What the browser backend files share among themselves. Included only by
// them: the rest of the program sees the seams that installWebPlatform()
// fills.
#pragma once
#include "audio/music.h"
#include "platform/services.h"
#include "platform/window_backend.h"

// The backend's tables and services.
extern const WindowBackend webWindowBackend;  // web_window.cpp
extern const CounterSource webCounter;        // web_services.cpp
bool webMessageBox(const char* text, const char* caption, MessageBoxKind kind);
void* webGlLookup(const char* name);
extern const MusicControl pageMusicControl;   // web_music.cpp
