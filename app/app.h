// The program: the display-mode question, window creation, the frame loop
// and the shutdown. The two live programs differ only in `fixedMode`: no
// question, always full screen, the desktop taken as 1024 x 768.
// It meets the platform only through the seams of platform/ (the window
// table, the services, the music control), which each program's entry
// point (app/main_*.cpp) fills with its backend's before calling here.
#pragma once

int runProgram(bool fixedMode);

// The frame loop, from the first frame to the pass that ends it: one event
// per pass, or else a frame (`drawFrame`, which returns false to stop), the
// Escape check, the swap and the keys. The program passes renderFrame.
void runLoop(bool (*drawFrame)());

// The loop's parts, for a platform whose loop is a callback (the browser's
// animation frames): the first frame, then one pass at a time.
void showFirstFrame(bool (*drawFrame)());
enum class LoopPass {
    TookEvent,  // one event handled, nothing drawn
    Idle,       // no event: a frame drawn (or skipped while minimised), keys handled
    Ended,      // quit, Escape or the frame function asked to stop
};
LoopPass runLoopPass(bool (*drawFrame)());

// The program's start and end around the loop: the display, the question
// and the window; then the music released and the window taken down.
// startProgram says why it failed on standard error.
bool startProgram(bool fixedMode);
void finishProgram();

// The loop's key handling after a frame: F1 flips the statistics overlay,
// Enter resets the statistics and flashes. Both keys are cleared.
void handleKeys();

extern const char programTitle[];
