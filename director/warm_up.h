// The warm-up at the end of the pipeline start-up: every shader program and
// every fixed-function layer state of the show drawn once, invisibly, so
// that the driver pays for their first use here and not in the first frame
// of a scene. Mesa's software renderer compiles the machine code of a shader
// only when it is first drawn with, for each new combination of program,
// blending, fog, texture kinds and framebuffer format: 30 to 150 ms each.
//
// It leaves no trace: each render target (and the window's back buffer) is
// saved before the warm-up draws into it and put back exactly afterwards,
// and the GL state (enabled capabilities, blending, bindings, current
// program, viewport, matrices, client arrays) is what it was before. The
// programs' samplers are left on unit 0, where linking puts them: the
// warm-up runs once, on freshly linked programs.
#pragma once

// Needs the render targets, programs and textures of startPipeline.
void warmUpPipeline();
