#include "director/warm_up.h"

#include "director/layers.h"
#include "director/scenes.h"
#include "director/statistics_overlay.h"
#include "effects/console_frame.h"
#include "effects/text_layers.h"
#include "gl/gl_api.h"
#include "gl/gpu_registry.h"
#include "gl/layer_state.h"
#include "gl/pipeline.h"
#include "gl/screen.h"
#include "gl/screen_helpers.h"
#include "timing/startup_moments.h"

#if CINDERVEIL_NO_ATTRIBUTE_STACKS

// The browser build draws no warm-up. WebGL has neither GL's attribute
// stacks, which the warm-up saves the state on, nor one compiler to warm:
// the browser compiles each program for its own GPU process when linking,
// and what remains to pay at a scene's first frame differs from browser to
// browser. So the warm-up does nothing there.
void startWarmUp() {}
void continueWarmUp() {}
void finishWarmUp() {}
bool warmUpFinished() { return true; }
void warmUpPipeline() {}

#else

namespace {

// Everything the warm-up changes, saved on entry and put back on exit: the
// attribute stacks hold the capabilities, blending, colour, fog, lines,
// polygon mode, viewport, texture bindings and units, and the client
// arrays; the matrices, the framebuffer and the program are kept here.
class SavedGlState {
public:
    SavedGlState() {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode_);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer_);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    }
    ~SavedGlState() {
        ext::glUseProgram(static_cast<GLuint>(program_));
        ext::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(framebuffer_));
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(static_cast<GLenum>(matrixMode_));
        glPopClientAttrib();
        glPopAttrib();
    }
    SavedGlState(const SavedGlState&) = delete;
    SavedGlState& operator=(const SavedGlState&) = delete;

private:
    GLint matrixMode_ = GL_MODELVIEW;
    GLint framebuffer_ = 0;
    GLint program_ = 0;
};

// One shader pass of the frame as the driver sees it: the program, the kind
// of target it draws into and the kind of texture on each sampler (size,
// format and filtering are what count, not the picture).
struct ProgramDraw {
    const ShaderProgram* program;
    const RenderTarget* destination;
    const Uniform* sampler0;
    const RenderTarget* source0;
    const Uniform* sampler1 = nullptr;
    const RenderTarget* source1 = nullptr;
};

void drawProgram(const ProgramDraw& d) {
    d.program->use();
    const Uniform* samplers[] = {d.sampler0, d.sampler1};
    const RenderTarget* sources[] = {d.source0, d.source1};
    for (int unit = 0; unit < 2; ++unit) {
        if (samplers[unit]) d.program->bindTexture(samplers[unit]->location, sources[unit]->texture(), unit);
    }
    drawQuad();
    // A freshly linked program has every sampler on unit 0; so has this one
    // again.
    for (const Uniform* s : samplers) {
        if (s && s->location != -1) ext::glUniform1i(s->location, 0);
    }
    d.program->unuse();
}

// The pictures, drawn as opaque whole-screen quads: which of them a frame
// draws depends on the scene.
constexpr LayerState opaquePicture{.blending = false};
const float pictureTexCoords[8] = {1, 1, 1, 0, 0, 0, 0, 1};

void drawPicture(GLuint texture) {
    applyLayerState(opaquePicture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glVertexPointer(2, GL_INT, 0, screenLayout.screenQuad);
    glTexCoordPointer(2, GL_FLOAT, 0, pictureTexCoords);
    glLoadIdentity();
    glDrawArrays(GL_QUADS, 0, 4);
    applyLayerState(betweenLayers);
}

// The fixed-function layers into the scene's target, with the frame's
// line settings, in three groups. The layers draw themselves: the software
// renderer keys its code on more than a layer's state, and small imitations
// of the console frame and the star, with their states, were seen to leave
// code for the scene's first frame. Each of these layers only reads the
// show's state. The raster bars are left out, since drawing them moves
// their random generator on; they draw as the console frame's rectangles do.
void setLineSettings() {
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(3.0f);
}

// The layers drawn flat, over the scene.
void drawFlatLayers() {
    setLineSettings();
    setProjection(Projection::Pixels);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    const SceneSettings& s = sceneSettings;
    // Twice: the renderer makes code for a fill that follows the wide smooth
    // outline only when it meets one, and in the show every star but the
    // first follows the outline of the star before.
    drawStar();
    drawStar();
    drawConsoleFrame();
    drawConsoleText(s.currentText, s.consoleLeft);
    drawCrashBox(0.0f, s.consoleLeft);  // lit at a scene age of 0
    drawCrashText(s.currentText, s.consoleLeft);
    drawStatistics();
}

// The layers drawn in perspective.
void drawSceneLayers() {
    setLineSettings();
    setProjection(Projection::Perspective);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    drawSolid();
    drawSlogan(sceneSettings.currentText);
}

void drawShowPictures() {
    setLineSettings();
    setProjection(Projection::Pixels);
    for (GLuint picture : {titleTexture, logoTexture, emblemTexture}) drawPicture(picture);
}

// Saves the target's pixels into `store` (at least as large) on
// construction and copies them back on destruction, exactly: a copy of the
// same format, texel for texel.
class PreservedTarget {
public:
    PreservedTarget(const RenderTarget* target, const RenderTarget* store) : target_(target), store_(store) {
        target_->bind();
        copyBoundInto(store_->texture());
    }
    ~PreservedTarget() {
        store_->bind();
        copyBoundInto(target_->texture());
        store_->unbind();
    }
    PreservedTarget(const PreservedTarget&) = delete;
    PreservedTarget& operator=(const PreservedTarget&) = delete;

private:
    void copyBoundInto(GLuint texture) const {
        ext::glActiveTextureARB(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, target_->width, target_->height);
    }
    const RenderTarget* target_;
    const RenderTarget* store_;
};

// A store for one target's pixels, of the targets' own kind, so that
// putting the window back also warms the frame's last copy. Made for one
// step and removed after it, so that between steps the registry holds only
// the show's own targets.
class Store {
public:
    Store() : target_(gpuRegistry.createRenderTarget(screenWidth, screenHeight, GL_RGBA8, GL_REPEAT, GL_NEAREST)) {}
    ~Store() { gpuRegistry.removeRenderTarget(target_); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    const RenderTarget* target() const { return target_; }

private:
    RenderTarget* target_;
};

// The window's back buffer: saved, then copied back as the frame's last
// copy does.
void drawWindowCopy(const RenderTarget* store) {
    ext::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    ext::glActiveTextureARB(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, store->texture());
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, screenWidth, screenHeight);
    setProjection(Projection::Pixels);
    selectQuadArrays();
    drawProgram({copyProgram.program, nullptr, &copyProgram.texture, store});
}

// One step: one shader pass, or one group of fixed-function layers, or the
// window's last copy.
struct Step {
    enum class Kind { Pass, FlatLayers, SceneLayers, Pictures, Dust, WindowCopy };
    Kind kind;
    ProgramDraw pass{};
};

// The steps in the order the show first needs them. The first frame (the
// boot banner) has drawn the whole post-processing chain and the console
// already, so those steps cost little; the console's other layers and the
// chain come first for the pre-roll's later scenes all the same, then the
// music's scenes in their order: terrain, copper and slogans, title solid
// and pictures, the bar lattice, the sphere lattice, the fractal.
int stepCount = 0;
Step steps[32];

void addPass(const ProgramDraw& pass) { steps[stepCount++] = {Step::Kind::Pass, pass}; }
void addLayers(Step::Kind kind) { steps[stepCount++] = {kind, {}}; }

void planSteps() {
    stepCount = 0;
    addLayers(Step::Kind::FlatLayers);
    addLayers(Step::Kind::Dust);
    addPass({feedbackProgram.program, passTarget, &feedbackProgram.source, sceneTarget, &feedbackProgram.previous,
             feedbackTarget});
    addPass({copyProgram.program, feedbackTarget, &copyProgram.texture, passTarget});
    addPass({blurHProgram.program, blurTargetA, &blurHProgram.texture, sceneTarget});
    addPass({blurVProgram.program, blurTargetB, &blurVProgram.texture, blurTargetA});
    addPass({glowProgram.program, glowTarget, &glowProgram.source, sceneTarget, &glowProgram.glow, blurTargetB});
    addPass({filterProgram.program, passTarget, &filterProgram.texture, glowTarget});
    addPass({tvProgram.program, passTarget, &tvProgram.texture, glowTarget});
    addPass({crtProgram.program, crtTarget, &crtProgram.texture, glowTarget, &crtProgram.texDust, dustTarget});
    addPass({mirrorProgram.program, passTarget, &mirrorProgram.texture, crtTarget});
    addPass({radialProgram.program, passTarget, &radialProgram.texture, crtTarget});
    addLayers(Step::Kind::WindowCopy);
    addPass({terrainProgram.program, backgroundTarget, nullptr, nullptr});
    addPass({copyProgram.program, sceneTarget, &copyProgram.texture, backgroundTarget});  // half-size source
    addPass({copperProgram.program, passTarget, &copperProgram.texture, sceneTarget});
    addLayers(Step::Kind::SceneLayers);
    addLayers(Step::Kind::Pictures);
    addPass({barLatticeProgram.program, backgroundTarget, nullptr, nullptr});
    addPass({sphereLatticeProgram.program, backgroundTarget, nullptr, nullptr});
    addPass({fractalProgram.program, backgroundTarget, nullptr, nullptr});
}

const RenderTarget* destinationOf(const Step& step) {
    switch (step.kind) {
        case Step::Kind::Pass: return step.pass.destination;
        case Step::Kind::FlatLayers:
        case Step::Kind::SceneLayers:
        case Step::Kind::Pictures: return sceneTarget;
        case Step::Kind::Dust: return dustTarget;
        case Step::Kind::WindowCopy: return nullptr;
    }
    return nullptr;
}

void drawStep(const Step& step) {
    switch (step.kind) {
        case Step::Kind::Pass: drawProgram(step.pass); break;
        case Step::Kind::FlatLayers: drawFlatLayers(); break;
        case Step::Kind::SceneLayers: drawSceneLayers(); break;
        case Step::Kind::Pictures: drawShowPictures(); break;
        case Step::Kind::Dust:
            setProjection(Projection::Pixels);
            drawPicture(dustTexture);
            break;
        case Step::Kind::WindowCopy: break;
    }
}

void runStep(const Step& step) {
    const SavedGlState saved;
    // The code is made whatever the draw covers; the scissor keeps the cost
    // of running it to one block of 64 x 64 pixels (unset uniforms make some
    // backgrounds run their longest). The renderer's code does not depend
    // on the scissor.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 64, 64);
    const Store store;
    const RenderTarget* destination = destinationOf(step);
    if (!destination) {
        drawWindowCopy(store.target());
        return;
    }
    const PreservedTarget preserved(destination, store.target());
    selectQuadArrays();
    drawStep(step);
}

// The next step to run; stepCount when none is left. Not armed, nothing is
// left.
int nextStep = 0;
bool armed = false;
bool firstFrameWaited = false;

// The moment the last step of the armed warm-up is done, for the start-up
// benchmark.
void noteIfFinished() {
    if (!armed || nextStep < stepCount) return;
    armed = false;
    startupMoments.warmedUp = StartupMoments::now();
}

}  // namespace

void startWarmUp() {
    planSteps();
    nextStep = 0;
    armed = true;
    firstFrameWaited = false;
}

void continueWarmUp() {
    if (!firstFrameWaited) {
        firstFrameWaited = true;
        return;
    }
    if (nextStep < stepCount) runStep(steps[nextStep++]);
    noteIfFinished();
}

void finishWarmUp() {
    while (nextStep < stepCount) runStep(steps[nextStep++]);
    noteIfFinished();
}

bool warmUpFinished() { return nextStep >= stepCount; }

void warmUpPipeline() {
    planSteps();
    for (int i = 0; i < stepCount; ++i) runStep(steps[i]);
    nextStep = stepCount;
    noteIfFinished();
}

#endif
