// The warm-up: every shader program and every fixed-function layer state of
// the show drawn once, invisibly, so that the driver pays for their first
// use before the music starts and not in the first frame of a scene. Mesa's
// software renderer compiles the machine code of a shader only when it is
// first drawn with, for each new combination of program, blending, fog,
// texture kinds and framebuffer format: 30 to 150 ms each, about 1.2 s in
// all on two cores.
//
// It runs in steps over the pre-roll's frames, one step a frame, so that
// the first frame (the boot banner, which pays for its own programs) is
// shown at once rather than after all of it: startPipeline arms it, each
// frame begins with `continueWarmUp`, and the pre-roll finishes what is
// left before it asks for playback. The steps go in the order the show
// first needs them.
//
// It leaves no trace: each step saves the render target (or the window's
// back buffer) it draws into and puts it back exactly afterwards, and the
// GL state (enabled capabilities, blending, bindings, current program,
// viewport, matrices, client arrays) is what it was before. The programs'
// samplers are left on unit 0, where linking puts them.
#pragma once

// Needs the render targets, programs and textures of startPipeline.
// Arms the warm-up: every step is left to do.
void startWarmUp();

// Runs the next step left, if any. The first call after startWarmUp runs
// none: the first frame is drawn before any of the warm-up.
void continueWarmUp();

// Runs every step left (none unless armed).
void finishWarmUp();

bool warmUpFinished();

// Every step at once, armed or not: the whole warm-up as one call.
void warmUpPipeline();
