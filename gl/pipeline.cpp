#include "gl/pipeline.h"

#include <cstdio>

#include "director/scenes.h"
#include "effects/solid_mesh.h"
#include "gl/gpu_registry.h"
#include "gl/texture_loader.h"
#include "shell/demo_clock.h"
#include "shell/frame_timer.h"
#include "shell/platform.h"
#include "shell/screen.h"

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

static void setFixedState() {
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

static void loadTextures() {
    fontTexture = loadTexture(376, GL_CLAMP, GL_NEAREST);
    dustTexture = loadTexture(375, GL_CLAMP, GL_LINEAR_MIPMAP_LINEAR);
    logoTexture = loadTexture(381, GL_CLAMP, GL_LINEAR_MIPMAP_LINEAR);
    titleTexture = loadTexture(373, GL_CLAMP, GL_LINEAR_MIPMAP_LINEAR);
    emblemTexture = loadTexture(379, GL_CLAMP, GL_LINEAR_MIPMAP_LINEAR);
}

static void createTargets() {
    const int w = screenWidth, h = screenHeight;
    RenderTarget** fullSize[] = {&sceneTarget, &crtTarget, &glowTarget, &dustTarget};
    for (RenderTarget** t : fullSize) *t = gpuRegistry.createRenderTarget(w, h, GL_RGBA8, GL_REPEAT, GL_NEAREST);
    backgroundTarget = gpuRegistry.createRenderTarget(w / 2, h / 2, GL_RGBA8, GL_REPEAT, GL_NEAREST);
    RenderTarget** rest[] = {&blurTargetA, &blurTargetB, &passTarget, &feedbackTarget};
    for (RenderTarget** t : rest) *t = gpuRegistry.createRenderTarget(w, h, GL_RGBA8, GL_REPEAT, GL_NEAREST);
}

static ShaderProgram* create(int fragmentId) {
    return gpuRegistry.createProgram(passThroughVertexShader, fragmentId);
}

static void createBackground(BackgroundProgram& b, int fragmentId) {
    b.program = create(fragmentId);
    b.resolution = b.program->uniformLocation("resolution");
    b.time = b.program->uniformLocation("time");
    b.sync = b.program->uniformLocation("sync");
    b.beat = b.program->uniformLocation("beat");
}

static void createBlur(BlurProgram& b, int fragmentId) {
    b.program = create(fragmentId);
    b.texture = b.program->uniformLocation("texture");
    b.radius = b.program->uniformLocation("radius");
}

static void createPrograms() {
    copyProgram.program = create(332);
    copyProgram.texture = copyProgram.program->uniformLocation("texture");

    createBlur(blurHProgram, 317);
    createBlur(blurVProgram, 318);

    glowProgram.program = create(341);
    glowProgram.source = glowProgram.program->uniformLocation("source");
    glowProgram.glow = glowProgram.program->uniformLocation("glow");
    glowProgram.mix = glowProgram.program->uniformLocation("mix");

    copperProgram.program = create(349);
    copperProgram.texture = copperProgram.program->uniformLocation("texture");
    copperProgram.copper = copperProgram.program->uniformLocation("copper");
    copperProgram.time = copperProgram.program->uniformLocation("time");

    feedbackProgram.program = create(361);
    feedbackProgram.source = feedbackProgram.program->uniformLocation("source");
    feedbackProgram.previous = feedbackProgram.program->uniformLocation("previous");
    feedbackProgram.mix = feedbackProgram.program->uniformLocation("mix");

    filterProgram.program = create(360);
    filterProgram.texture = filterProgram.program->uniformLocation("texture");
    filterProgram.filter = filterProgram.program->uniformLocation("filter");
    filterProgram.color = filterProgram.program->uniformLocation("color");
    filterProgram.flash = filterProgram.program->uniformLocation("flash");

    tvProgram.program = create(356);
    tvProgram.texture = tvProgram.program->uniformLocation("texture");
    tvProgram.offset = tvProgram.program->uniformLocation("offset");
    tvProgram.noise = tvProgram.program->uniformLocation("noise");
    tvProgram.retrace = tvProgram.program->uniformLocation("retrace");
    tvProgram.time = tvProgram.program->uniformLocation("time");

    CrtProgram& c = crtProgram;
    c.program = create(320);
    c.texture = c.program->uniformLocation("texture");
    c.texDust = c.program->uniformLocation("tex_dust");
    c.resolution = c.program->uniformLocation("resolution");
    c.ratio = c.program->uniformLocation("ratio");
    c.deform = c.program->uniformLocation("deform");
    c.ghost1 = c.program->uniformLocation("ghost1");
    c.ghost2 = c.program->uniformLocation("ghost2");
    c.gradient = c.program->uniformLocation("gradient");
    c.gradientColor = c.program->uniformLocation("gradient_color");
    c.dust = c.program->uniformLocation("dust");
    c.vignetting = c.program->uniformLocation("vignetting");
    c.aberration = c.program->uniformLocation("aberration");
    c.moire = c.program->uniformLocation("moire");
    c.scanline = c.program->uniformLocation("scanline");
    c.corner = c.program->uniformLocation("corner");
    c.time = c.program->uniformLocation("time");
    c.sync = c.program->uniformLocation("sync");
    c.beat = c.program->uniformLocation("beat");

    mirrorProgram.program = create(357);
    mirrorProgram.texture = mirrorProgram.program->uniformLocation("texture");
    mirrorProgram.mirror = mirrorProgram.program->uniformLocation("mirror");

    radialProgram.program = create(359);
    radialProgram.texture = radialProgram.program->uniformLocation("texture");
    radialProgram.radial = radialProgram.program->uniformLocation("radial");

    createBackground(terrainProgram, 362);
    createBackground(sphereLatticeProgram, 369);
    createBackground(fractalProgram, 372);
    createBackground(barLatticeProgram, 377);
}

bool startPipeline() {
    setFixedState();
    loadTextures();
    frameTimer = new FrameTimer;
    fillSceneSwitchTimes();
    switchScene(sceneTypeTable[demoClock.sceneIndex]);
    buildSolidMesh(1.0f, 1.625f, 0.625f, 0.625f, 0.625f, 0.625f, 0.0f, 0.0f, 0.625f);
    try {
        gpuRegistry.bindGlEntryPoints();
        createTargets();
        createPrograms();
    } catch (const GlBindingFailure& failure) {
        char message[512];
        std::snprintf(message, sizeof message, "A bloody error occurred during GLSL init!\n\n%s", failure.text);
        showMessageBox(message, "GLSL ERROR!", MessageBoxKind::Error);
        return false;
    }
    return true;
}
