#include "gl/warm_up.h"

#include "effects/solid_mesh.h"
#include "effects/star_mesh.h"
#include "gl/gl_api.h"
#include "gl/gpu_registry.h"
#include "gl/layer_state.h"
#include "gl/pipeline.h"
#include "gl/screen_helpers.h"
#include "shell/screen.h"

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

// The fixed-function layers, one draw for each state they draw with and
// each kind of picture and vertex array they draw from.
const GLint pixelQuad[8] = {2, 0, 0, 0, 0, 2, 2, 2};
const float floatQuad[8] = {2, 0, 0, 0, 0, 2, 2, 2};
const float texCoords[8] = {1, 1, 1, 0, 0, 0, 0, 1};

constexpr LayerState opaqueTextured{.blending = false};
constexpr LayerState opaqueFlat{.texturing = false, .blending = false};
constexpr LayerState solidLayer{
    .texturing = false, .blendFunction = squaredColourBlend, .colourArray = true, .fog = true};
constexpr LayerState sloganLayer{.blendFunction = squaredColourBlend};
constexpr LayerState starLayer{.texturing = false, .blendFunction = additiveBlend};
constexpr LayerState starOutlineLayer{.texturing = false, .blendFunction = additiveBlend, .frontPolygonMode = GL_LINE};
constexpr LayerState glyphLayer{.blendFunction = additiveBlend};

void drawPixelQuad(const LayerState& state, GLuint texture) {
    applyLayerState(state);
    glBindTexture(GL_TEXTURE_2D, texture);
    glVertexPointer(2, GL_INT, 0, pixelQuad);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    glLoadIdentity();
    glDrawArrays(GL_QUADS, 0, 4);
}

// Pictures, rectangles, the solid, slogan, star, console and crash texts and
// the statistics, as the frame draws them (line smoothing is on in every
// frame), into the scene's target.
void drawLayers() {
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(3.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    setProjection(Projection::Pixels);
    for (GLuint picture : {titleTexture, logoTexture, emblemTexture, fontTexture}) drawPixelQuad(opaqueTextured, picture);
    applyLayerState(opaqueFlat);
    drawRect(0, 0, 2, 2);  // raster bars, console frame, crash box

    setProjection(Projection::Perspective);
    applyLayerState(solidLayer);
    glVertexPointer(3, GL_FLOAT, 0, solidMesh.positions);
    glColorPointer(4, GL_FLOAT, 0, solidMesh.colours);
    glTexCoordPointer(2, GL_FLOAT, 0, solidMesh.positions);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -16.0f);
    glDrawArrays(GL_TRIANGLES, 0, solidVertexCount);
    applyLayerState(sloganLayer);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    glVertexPointer(2, GL_FLOAT, 0, floatQuad);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -16.0f);
    glDrawArrays(GL_QUADS, 0, 4);

    setProjection(Projection::Pixels);
    for (const LayerState* star : {&starLayer, &starOutlineLayer}) {
        applyLayerState(*star);
        glVertexPointer(2, GL_FLOAT, 0, starMesh.vertices);
        glTexCoordPointer(2, GL_FLOAT, 0, starMesh.vertices);
        glLoadIdentity();
        glTranslatef(16.0f, 16.0f, 0.0f);
        glDrawArrays(GL_TRIANGLES, 0, starVertexCount);
    }
    drawPixelQuad(glyphLayer, fontTexture);
    applyLayerState(betweenLayers);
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
            drawPixelQuad(opaqueTextured, dustTexture);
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
