// The show's start-up on a current GL context: the order in which the
// pipeline, the clock and the first scene are made ready before the first
// frame.
#pragma once

// The fixed GL state, the pictures, then the frame timer (the pre-roll
// counts from here), the scene switch times, the first scene and the solid;
// last, inside one guarded block, the GL entry points, the render targets
// and the programs, and the warm-up is armed to run over the pre-roll's
// frames. True on success; without OpenGL 2.0 it shows the "GLSL ERROR!"
// box and returns false.
bool startPipeline();
