// One frame of the show: the clock, the envelopes, the scene's layers and
// the post-processing chain. Like all of director/, it reads the screen from
// shell/screen.h and never the window or the platform.
#pragma once

// demoTime - sceneStartTime, computed once per frame before anything is drawn.
extern float sceneAge;

// Where the solid turns this frame; deeper and lower under the title picture.
extern float solidPosition[3];

// The frame up to the chain: clock step, envelopes, and every layer of the
// scene drawn into sceneTarget, which is left bound.
void composeScene();

// composeScene, then the post-processing chain up to the window. Always
// true; the loop swaps buffers after it.
bool renderFrame();
