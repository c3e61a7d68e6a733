/*
 * Defines the global shader records, render targets and picture textures, and the start-up steps
 * that fill them. Targets and programs are made through gpuRegistry, which owns them and releases
 * them later. The records here hold only a program pointer and the uniform locations.
 * setFixedState sets the GL state that no layer changes.
 */
#include "gl/pipeline.h"

#include <cstddef>

#include "gl/gpu_registry.h"
#include "gl/screen.h"
#include "gl/texture_loader.h"

CopyProgram copyProgram;
BlurProgram blurHProgram, blurVProgram;
GlowProgram glowProgram;
CopperProgram copperProgram;
FeedbackProgram feedbackProgram;
FilterProgram filterProgram;
TvProgram tvProgram;
CrtProgram crtProgram;
MirrorProgram mirrorProgram;
RadialProgram radialProgram;
BackgroundProgram terrainProgram, sphereLatticeProgram, fractalProgram, barLatticeProgram;

RenderTarget *sceneTarget, *crtTarget, *glowTarget, *dustTarget, *backgroundTarget, *blurTargetA,
    *blurTargetB, *passTarget, *feedbackTarget;

GLuint fontTexture, dustTexture, logoTexture, titleTexture, emblemTexture;

void setFixedState() {
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_DENSITY, 1.0f);
    glHint(GL_FOG_HINT, GL_NICEST);
}

void loadPictureTextures() {
    // The font uses GL_NEAREST, so its glyphs stay sharp and no mipmap level is sampled. The other
    // four pictures use trilinear mipmapping.
    fontTexture = loadTexture(PictureId::Font, GL_CLAMP, GL_NEAREST);
    dustTexture = loadTexture(PictureId::Dust, GL_CLAMP, GL_LINEAR_MIPMAP_LINEAR);
    logoTexture = loadTexture(PictureId::Logo, GL_CLAMP, GL_LINEAR_MIPMAP_LINEAR);
    titleTexture = loadTexture(PictureId::Title, GL_CLAMP, GL_LINEAR_MIPMAP_LINEAR);
    emblemTexture = loadTexture(PictureId::Emblem, GL_CLAMP, GL_LINEAR_MIPMAP_LINEAR);
}

void createRenderTargets() {
    const int w = screenWidth, h = screenHeight;
    RenderTarget** fullSize[] = {&sceneTarget, &crtTarget, &glowTarget, &dustTarget};
    // The five-argument form gives each of these targets a GL_DEPTH_COMPONENT depth buffer.
    for (RenderTarget** t : fullSize) *t = gpuRegistry.createRenderTarget(w, h, GL_RGBA8, GL_REPEAT, GL_NEAREST);
    // Integer halving: a 1281x721 screen gives a 640x360 background target.
    backgroundTarget = gpuRegistry.createRenderTarget(w / 2, h / 2, GL_RGBA8, GL_REPEAT, GL_NEAREST);
    RenderTarget** rest[] = {&blurTargetA, &blurTargetB, &passTarget, &feedbackTarget};
    for (RenderTarget** t : rest) *t = gpuRegistry.createRenderTarget(w, h, GL_RGBA8, GL_REPEAT, GL_NEAREST);
}

// Creates the program and then looks its uniforms up in the record's order.
template <typename Record>
static void create(Record& record, ShaderId fragment) {
    // listed is the number of pointers that uniforms() returns. The assert compares the record's
    // size with one program pointer plus that many Uniforms, so a Uniform member left out of
    // uniforms() fails to compile. BlurProgram, for example, must be one pointer plus two
    // Uniforms.
    constexpr size_t listed = std::tuple_size_v<decltype(record.uniforms())>;
    static_assert(sizeof(Record) == sizeof(ShaderProgram*) + listed * sizeof(Uniform),
                  "every uniform of the record is in its lookup list");
    // Every program shares the PassThrough vertex shader; only the fragment shader differs.
    record.program = gpuRegistry.createProgram(ShaderId::PassThrough, fragment);
    // A name the linked program lacks gets location -1, which the setters then ignore.
    for (Uniform* u : record.uniforms()) record.program->lookUp(*u);
}

void createShaderPrograms() {
    create(copyProgram, ShaderId::Copy);
    create(blurHProgram, ShaderId::BlurHorizontal);
    create(blurVProgram, ShaderId::BlurVertical);
    create(glowProgram, ShaderId::Glow);
    create(copperProgram, ShaderId::Copper);
    create(feedbackProgram, ShaderId::Feedback);
    create(filterProgram, ShaderId::Filter);
    create(tvProgram, ShaderId::Tv);
    create(crtProgram, ShaderId::Crt);
    create(mirrorProgram, ShaderId::Mirror);
    create(radialProgram, ShaderId::Radial);
    create(terrainProgram, ShaderId::Terrain);
    create(sphereLatticeProgram, ShaderId::SphereLattice);
    create(fractalProgram, ShaderId::Fractal);
    create(barLatticeProgram, ShaderId::BarLattice);
}
