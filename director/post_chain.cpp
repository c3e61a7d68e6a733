#include "director/post_chain.h"

#include <cmath>

#include "director/envelopes.h"
#include "director/frame.h"
#include "director/scenes.h"
#include "gl/gpu_registry.h"
#include "gl/pipeline.h"
#include "gl/screen_helpers.h"
#include "shell/demo_clock.h"
#include "shell/screen.h"

PassRecorder* passRecorder = nullptr;

static PassRecord* startRecord(const ShaderProgram* program, const RenderTarget* destination) {
    if (!passRecorder) return nullptr;
    const int index = passRecorder->count++;
    if (index >= PassRecorder::capacity) return nullptr;
    PassRecord& r = passRecorder->passes[index];
    r.program = program;
    r.destination = destination;
    r.sourceCount = 0;
    r.uniformCount = 0;
    return &r;
}

ShaderPass::ShaderPass(const ShaderProgram* program, const RenderTarget* destination)
    : program_(program), destination_(destination), record_(startRecord(program, destination)) {
    if (destination_) destination_->bind();
    program_->use();
}

ShaderPass& ShaderPass::source(GLint location, const char* name, const RenderTarget* target, int unit) {
    program_->bindTexture(location, target->texture(), unit);
    if (record_ && record_->sourceCount < PassRecord::maxSources) {
        record_->sources[record_->sourceCount++] = {name, target, unit};
    }
    return *this;
}

void ShaderPass::record(const char* name, int count, float x, float y, float z, float w) {
    if (!record_ || record_->uniformCount >= PassRecord::maxUniforms) return;
    record_->uniforms[record_->uniformCount++] = {name, count, {x, y, z, w}};
}

ShaderPass& ShaderPass::set(GLint location, const char* name, float x) {
    program_->setUniform1f(location, x);
    record(name, 1, x, 0, 0, 0);
    return *this;
}

ShaderPass& ShaderPass::set(GLint location, const char* name, float x, float y) {
    program_->setUniform2f(location, x, y);
    record(name, 2, x, y, 0, 0);
    return *this;
}

ShaderPass& ShaderPass::set(GLint location, const char* name, float x, float y, float z) {
    program_->setUniform3f(location, x, y, z);
    record(name, 3, x, y, z, 0);
    return *this;
}

ShaderPass& ShaderPass::set(GLint location, const char* name, float x, float y, float z, float w) {
    program_->setUniform4f(location, x, y, z, w);
    record(name, 4, x, y, z, w);
    return *this;
}

void ShaderPass::draw() {
    drawQuad();
    program_->unuse();
    if (destination_) destination_->unbind();
}

void copyToCurrent(const RenderTarget* from, const RenderTarget* current) {
    if (PassRecord* r = startRecord(copyProgram.program, current)) {
        r->sources[0] = {"texture", from, 0};
        r->sourceCount = 1;
    }
    drawTargetCopy(from, 0);
}

void copyTarget(const RenderTarget* from, const RenderTarget* into) {
    into->bind();
    copyToCurrent(from, into);
    into->unbind();
}

// The oscillation of the CRT's jump follows the phase of the last beat.
static float beatOscillation(float envelopeValue) {
    return std::fabs(std::cos(8.0f * (demoClock.demoTime - envelopeC.start)) * envelopeValue);
}

// A nine-tap blur pass; the step is the same all over the picture.
static void blur(const BlurProgram& p, const RenderTarget* from, const RenderTarget* into, float step) {
    ShaderPass(p.program, into).source(p.texture, "texture", from, 0).set(p.radius, "radius", step, 0.0f).draw();
}

void runPostChain() {
    const float w = static_cast<float>(screenWidth);
    const float h = static_cast<float>(screenHeight);
    sceneTarget->unbind();
    selectQuadArrays();

    if (sceneSettings.copperOn) {
        const CopperProgram& p = copperProgram;
        ShaderPass(p.program, passTarget)
            .source(p.texture, "texture", sceneTarget, 0)
            .set(p.copper, "copper", 0.75f, 0.25f, 144.0f, 8.0f)
            .set(p.time, "time", 2.0f * sceneAge)
            .draw();
        copyTarget(passTarget, sceneTarget);
    }

    // Feedback: the scene over its fading history, then the history
    // refreshed from the previous frame's filtered picture.
    const FeedbackProgram& fb = feedbackProgram;
    ShaderPass(fb.program, passTarget)
        .source(fb.source, "source", sceneTarget, 0)
        .source(fb.previous, "previous", feedbackTarget, 1)
        .set(fb.mix, "mix", 0.2f, 0.8f)
        .draw();
    copyTarget(passTarget, sceneTarget);
    ShaderPass(fb.program, passTarget)
        .source(fb.source, "source", glowTarget, 0)
        .source(fb.previous, "previous", feedbackTarget, 1)
        .set(fb.mix, "mix", 0.6f, 0.4f)
        .draw();
    copyTarget(passTarget, feedbackTarget);

    // Glow: two blur pairs, both directions scaled by the height.
    blur(blurHProgram, sceneTarget, blurTargetA, 2.0f / h);
    blur(blurVProgram, blurTargetA, blurTargetB, 2.0f / h);
    blur(blurHProgram, blurTargetB, blurTargetA, 1.0f / h);
    blur(blurVProgram, blurTargetA, blurTargetB, 1.0f / h);
    const GlowProgram& g = glowProgram;
    ShaderPass(g.program, glowTarget)
        .source(g.source, "source", sceneTarget, 0)
        .source(g.glow, "glow", blurTargetB, 1)
        .set(g.mix, "mix", 0.5f, 0.5f)
        .draw();

    const FilterProgram& f = filterProgram;
    ShaderPass(f.program, passTarget)
        .source(f.texture, "texture", glowTarget, 0)
        .set(f.filter, "filter", 0.9f, 0.95f, 0.85f)
        .set(f.color, "color", 0.625f, 1.0f, -0.125f, 0.375f)
        .set(f.flash, "flash", flashEnvelope.value)
        .draw();
    copyTarget(passTarget, glowTarget);

    const TvProgram& tv = tvProgram;
    ShaderPass(tv.program, passTarget)
        .source(tv.texture, "texture", glowTarget, 0)
        .set(tv.offset, "offset", 2.0f / w, 2.0f / w)
        .set(tv.noise, "noise", 0.375f)
        .set(tv.retrace, "retrace", 0.0125f, 1.5f, 0.5f)
        .set(tv.time, "time", sceneAge)
        .draw();
    copyTarget(passTarget, glowTarget);

    // Softening before the monitor.
    blur(blurHProgram, glowTarget, passTarget, 0.000625f);
    blur(blurVProgram, passTarget, glowTarget, 0.000625f);

    const CrtProgram& c = crtProgram;
    ShaderPass(c.program, crtTarget)
        .source(c.texture, "texture", glowTarget, 0)
        .source(c.texDust, "tex_dust", dustTarget, 1)
        .set(c.resolution, "resolution", w, h)
        .set(c.ratio, "ratio", ratioX * 0.25f, ratioY * 0.25f)
        .set(c.deform, "deform", 0.6f, 0.46f)
        .set(c.ghost1, "ghost1", 0.0125f, 0.0f, 0.0f, -0.25f)
        .set(c.ghost2, "ghost2", 0.0175f, 0.0f, 0.0f, 0.25f)
        .set(c.gradient, "gradient", 0.25f, 0.5f, 0.0375f)
        .set(c.gradientColor, "gradient_color", 0.9f, 0.8f, 0.5f)
        .set(c.dust, "dust", 0.1f, 0.0f, 1.0f)
        .set(c.vignetting, "vignetting", 1.0f)
        .set(c.aberration, "aberration", 4.0f)
        .set(c.moire, "moire", 0.75f, -0.25f, 0.25f, 1.0f)
        .set(c.scanline, "scanline", 0.75f, -0.25f, 0.5f, 0.0f)
        .set(c.corner, "corner", 0.0f, 0.85f, 0.98f)
        .set(c.time, "time", sceneAge)
        .set(c.sync, "sync", beatOscillation(envelopeA.value))
        .set(c.beat, "beat", beatOscillation(envelopeC.value))
        .draw();

    const MirrorProgram& m = mirrorProgram;
    ShaderPass(m.program, passTarget)
        .source(m.texture, "texture", crtTarget, 0)
        .set(m.mirror, "mirror", 0.0875f, 0.0875f, 2.0f, 2.0f)
        .draw();
    copyTarget(passTarget, crtTarget);
    const RadialProgram& r = radialProgram;
    ShaderPass(r.program, passTarget)
        .source(r.texture, "texture", crtTarget, 0)
        .set(r.radial, "radial", 6.0f, 0.85f, 16.0f, 0.085f)
        .draw();
    copyTarget(passTarget, crtTarget);

    // The last copy also leaves texture unit 0 selected, where the next
    // frame's fixed-function layers expect it.
    copyToCurrent(crtTarget, nullptr);
}
