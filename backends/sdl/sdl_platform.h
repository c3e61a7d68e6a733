// The Linux desktop's platform: SDL2 for the window, its GL context, events,
// message boxes, the counter, the off-screen context and the sound device;
// libmpg123 for the music; the assets compiled into the program.
#pragma once

// Puts this platform's tables and services in every seam. Called first
// thing by each program's entry point (and the tests' set-up).
void installSdlPlatform();
