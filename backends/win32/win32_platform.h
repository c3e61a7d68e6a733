// The Windows platform: Win32 and WGL for the window, its GL context,
// events, message boxes, the counter and the off-screen context; WASAPI
// for the sound, else waveOut; the system's ACM codec for the music; the assets as the
// program's own resources.
#pragma once

// Puts this platform's tables and services in every seam. Called first
// thing by each program's entry point (and the tests' set-up).
void installWin32Platform();
