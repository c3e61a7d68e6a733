// One frame of the show: the clock, the envelopes, the scene's layers and
// the post-processing chain.
#pragma once

// Always true; the shell swaps buffers after it.
bool renderFrame();
