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

#if CINDERVEIL_NO_ATTRIBUTE_STACKS

// The browser build draws no warm-up. WebGL has neither GL's attribute
// stacks, which the warm-up saves the state on, nor one compiler to warm:
// the browser compiles each program for its own GPU process when linking,
// and what remains to pay at a scene's first frame differs from browser to
// browser. So the pipeline's last start-up step does nothing there.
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
// line settings. The layers draw themselves: the software renderer keys
// its code on more than a layer's state, and small imitations of the
// console frame and the star, with their states, were seen to leave code
// for the scene's first frame. Each of these layers only reads the show's
// state. The raster bars are left out, since drawing them moves their
// random generator on; they draw as the console frame's rectangles do.
void drawLayers() {
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(3.0f);
    setProjection(Projection::Pixels);
    for (GLuint picture : {titleTexture, logoTexture, emblemTexture}) drawPicture(picture);

    setProjection(Projection::Perspective);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    const SceneSettings& s = sceneSettings;
    drawSolid();
    drawSlogan(s.currentText);

    setProjection(Projection::Pixels);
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

}  // namespace

void warmUpPipeline() {
    const SavedGlState saved;
    // The code is made whatever the draw covers; the scissor keeps the cost
    // of running it to one block of 64 x 64 pixels (unset uniforms make some
    // backgrounds run their longest). The renderer's code does not depend
    // on the scissor.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 64, 64);
    // A store for one target's pixels at a time, of the targets' own kind,
    // so that putting the window back also warms the frame's last copy. It
    // leaves the registry as it found it.
    RenderTarget* store =
        gpuRegistry.createRenderTarget(screenWidth, screenHeight, GL_RGBA8, GL_REPEAT, GL_NEAREST);

    const ProgramDraw programDraws[] = {
        {terrainProgram.program, backgroundTarget, nullptr, nullptr},
        {sphereLatticeProgram.program, backgroundTarget, nullptr, nullptr},
        {fractalProgram.program, backgroundTarget, nullptr, nullptr},
        {barLatticeProgram.program, backgroundTarget, nullptr, nullptr},
        {copyProgram.program, sceneTarget, &copyProgram.texture, backgroundTarget},  // half-size source
        {copyProgram.program, feedbackTarget, &copyProgram.texture, passTarget},
        {copperProgram.program, passTarget, &copperProgram.texture, sceneTarget},
        {feedbackProgram.program, passTarget, &feedbackProgram.source, sceneTarget, &feedbackProgram.previous,
         feedbackTarget},
        {blurHProgram.program, blurTargetA, &blurHProgram.texture, sceneTarget},
        {blurVProgram.program, blurTargetB, &blurVProgram.texture, blurTargetA},
        {glowProgram.program, glowTarget, &glowProgram.source, sceneTarget, &glowProgram.glow, blurTargetB},
        {filterProgram.program, passTarget, &filterProgram.texture, glowTarget},
        {tvProgram.program, passTarget, &tvProgram.texture, glowTarget},
        {crtProgram.program, crtTarget, &crtProgram.texture, glowTarget, &crtProgram.texDust, dustTarget},
        {mirrorProgram.program, passTarget, &mirrorProgram.texture, crtTarget},
        {radialProgram.program, passTarget, &radialProgram.texture, crtTarget},
    };

    // Each target in turn: saved, drawn into by everything that draws into
    // it in the frame, put back.
    for (const RenderTarget* target = gpuRegistry.targets; target; target = target->next) {
        if (target == store) continue;
        const PreservedTarget preserved(target, store);
        selectQuadArrays();
        for (const ProgramDraw& d : programDraws) {
            if (d.destination == target) drawProgram(d);
        }
        if (target == dustTarget) {
            setProjection(Projection::Pixels);
            drawPicture(dustTexture);
        }
        if (target == sceneTarget) drawLayers();
    }

    // The window's back buffer: saved, then copied back as the frame's last
    // copy does.
    ext::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    ext::glActiveTextureARB(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, store->texture());
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, screenWidth, screenHeight);
    setProjection(Projection::Pixels);
    selectQuadArrays();
    drawProgram({copyProgram.program, nullptr, &copyProgram.texture, store});

    gpuRegistry.removeRenderTarget(store);
}

#endif
