// Everything the frame loop draws with, made once: fixed GL state, the five
// picture textures, and the nine render targets and fifteen shader programs
// with their uniforms. The show's start-up (director/show_start.h) calls
// these steps in its order. Like all of gl/, it reads the screen size from
// gl/screen.h and never the window or the platform.
#pragma once
#include <array>

#include "gl/gl_api.h"
#include "gl/uniform.h"

class ShaderProgram;
class RenderTarget;

// Each program with its uniforms, every name written once beside its
// location. uniforms() is the lookup order at start-up and lists every
// uniform of the record (start-up checks the count against the record's size).
struct CopyProgram {
    ShaderProgram* program = nullptr;
    Uniform texture{"texture"};
    auto uniforms() { return std::array{&texture}; }
};
struct BlurProgram {
    ShaderProgram* program = nullptr;
    Uniform texture{"texture"}, radius{"radius"};
    auto uniforms() { return std::array{&texture, &radius}; }
};
struct GlowProgram {
    ShaderProgram* program = nullptr;
    Uniform source{"source"}, glow{"glow"}, mix{"mix"};
    auto uniforms() { return std::array{&source, &glow, &mix}; }
};
struct CopperProgram {
    ShaderProgram* program = nullptr;
    Uniform texture{"texture"}, copper{"copper"}, time{"time"};
    auto uniforms() { return std::array{&texture, &copper, &time}; }
};
struct FeedbackProgram {
    ShaderProgram* program = nullptr;
    Uniform source{"source"}, previous{"previous"}, mix{"mix"};
    auto uniforms() { return std::array{&source, &previous, &mix}; }
};
struct FilterProgram {
    ShaderProgram* program = nullptr;
    Uniform texture{"texture"}, filter{"filter"}, color{"color"}, flash{"flash"};
    auto uniforms() { return std::array{&texture, &filter, &color, &flash}; }
};
struct TvProgram {
    ShaderProgram* program = nullptr;
    Uniform texture{"texture"}, offset{"offset"}, noise{"noise"}, retrace{"retrace"}, time{"time"};
    auto uniforms() { return std::array{&texture, &offset, &noise, &retrace, &time}; }
};
struct CrtProgram {
    ShaderProgram* program = nullptr;
    Uniform texture{"texture"}, texDust{"tex_dust"}, resolution{"resolution"}, ratio{"ratio"},
        deform{"deform"}, ghost1{"ghost1"}, ghost2{"ghost2"}, gradient{"gradient"},
        gradientColor{"gradient_color"}, dust{"dust"}, vignetting{"vignetting"}, aberration{"aberration"},
        moire{"moire"}, scanline{"scanline"}, corner{"corner"}, time{"time"}, sync{"sync"}, beat{"beat"};
    auto uniforms() {
        return std::array{&texture, &texDust, &resolution, &ratio,      &deform,     &ghost1,
                          &ghost2,  &gradient, &gradientColor, &dust,  &vignetting, &aberration,
                          &moire,   &scanline, &corner,     &time,     &sync,       &beat};
    }
};
struct MirrorProgram {
    ShaderProgram* program = nullptr;
    Uniform texture{"texture"}, mirror{"mirror"};
    auto uniforms() { return std::array{&texture, &mirror}; }
};
struct RadialProgram {
    ShaderProgram* program = nullptr;
    Uniform texture{"texture"}, radial{"radial"};
    auto uniforms() { return std::array{&texture, &radial}; }
};
struct BackgroundProgram {
    ShaderProgram* program = nullptr;
    Uniform resolution{"resolution"}, time{"time"}, sync{"sync"}, beat{"beat"};
    auto uniforms() { return std::array{&resolution, &time, &sync, &beat}; }
};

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

// The fixed state every layer starts from: depth clear and mask, back faces
// culled, the vertex and texture-coordinate arrays on, linear fog.
void setFixedState();
// The five pictures as textures.
void loadPictureTextures();
// The nine render targets at the screen's size (the background's at half).
// Needs the GL entry points bound.
void createRenderTargets();
// The fifteen programs, each with its uniforms looked up in its record's
// order.
void createShaderPrograms();
