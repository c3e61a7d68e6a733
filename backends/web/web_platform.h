// The browser's platform: the page's canvas as the window with a WebGL 2
// context under emscripten's GL emulation, the page's question and boxes,
// performance.now(), the music through the page's audio, and the assets
// compiled into the program. Also the page's side of the loop, which runs
// as the browser's animation frames.
#pragma once
#include <cstdint>

// Puts this platform's tables and services in every seam. Called first
// thing by the entry point.
void installWebPlatform();

// Calls `pass` once per animation frame from now on; does not return (the
// browser calls back after the entry point has ended).
void runEachAnimationFrame(void (*pass)());
void stopAnimationFrames();

// Hands the frame just drawn to the page as a PNG (window.cinderveilFrames).
void pageKeepFrame(int64_t frame);
// Tells the page that the program ended, with its exit code.
void pageEnded(int exitCode);
