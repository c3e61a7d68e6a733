// Everything the frame loop draws with, made once: fixed GL state, the five
// picture textures, the frame timer, the first scene, the solid mesh, and
// the nine render targets and fifteen shader programs with their uniforms.
// Like all of gl/, it reads the screen size from shell/screen.h and never
// the window or the platform.
#pragma once
#include "gl/gl_api.h"

class ShaderProgram;
class RenderTarget;

// Each program with the locations of its uniforms, looked up at start-up in
// the order listed; -1 marks a uniform the program does not have.
struct CopyProgram { ShaderProgram* program; GLint texture; };
struct BlurProgram { ShaderProgram* program; GLint texture, radius; };
struct GlowProgram { ShaderProgram* program; GLint source, glow, mix; };
struct CopperProgram { ShaderProgram* program; GLint texture, copper, time; };
struct FeedbackProgram { ShaderProgram* program; GLint source, previous, mix; };
struct FilterProgram { ShaderProgram* program; GLint texture, filter, color, flash; };
struct TvProgram { ShaderProgram* program; GLint texture, offset, noise, retrace, time; };
struct CrtProgram {
    ShaderProgram* program;
    GLint texture, texDust, resolution, ratio, deform, ghost1, ghost2, gradient, gradientColor, dust,
        vignetting, aberration, moire, scanline, corner, time, sync, beat;
};
struct MirrorProgram { ShaderProgram* program; GLint texture, mirror; };
struct RadialProgram { ShaderProgram* program; GLint texture, radial; };
struct BackgroundProgram { ShaderProgram* program; GLint resolution, time, sync, beat; };

extern CopyProgram copyProgram;
extern BlurProgram blurHProgram, blurVProgram;
extern GlowProgram glowProgram;
extern CopperProgram copperProgram;
extern FeedbackProgram feedbackProgram;
extern FilterProgram filterProgram;
extern TvProgram tvProgram;
extern CrtProgram crtProgram;
extern MirrorProgram mirrorProgram;
extern RadialProgram radialProgram;
extern BackgroundProgram terrainProgram, sphereLatticeProgram, fractalProgram, barLatticeProgram;

extern RenderTarget *sceneTarget, *crtTarget, *glowTarget, *dustTarget, *backgroundTarget,
    *blurTargetA, *blurTargetB, *passTarget, *feedbackTarget;

extern GLuint fontTexture, dustTexture, logoTexture, titleTexture, emblemTexture;

constexpr int passThroughVertexShader = 316;

// True on success; without OpenGL 2.0 shows the "GLSL ERROR!" box and
// returns false.
bool startPipeline();
