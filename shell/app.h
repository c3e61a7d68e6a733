// The program: the display-mode question, window creation, the frame loop
// and the shutdown. The two live programs differ only in `fixedMode`: no
// question, always full screen, the desktop taken as 1024 x 768.
// The shell is the only part that meets the platform, and only its backend
// files (shell/sdl_*.cpp, platform.cpp, sound_device.cpp,
// offscreen_context.cpp) include SDL; the rest reads plain functions and
// the screen's values in shell/screen.h.
#pragma once

int runProgram(bool fixedMode);

// The frame loop, from the first frame to the pass that ends it: one event
// per pass, or else a frame (`drawFrame`, which returns false to stop), the
// Escape check, the swap and the keys. The program passes renderFrame.
void runLoop(bool (*drawFrame)());

// The loop's key handling after a frame: F1 flips the statistics overlay,
// Enter resets the statistics and flashes. Both keys are cleared.
void handleKeys();

extern const char programTitle[];
