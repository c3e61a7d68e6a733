/*
 * Wraps each full-screen shader draw in a ShaderPass, which binds the destination and program,
 * takes samplers and uniforms through chained calls and then draws. Those passes are chained into
 * the frame's post-processing: copper, feedback, glow, colour filter, TV, softening, CRT, mirror
 * and radial, ending in a copy to the window. While passRecorder is set, startRecord opens one
 * record per pass, and the uniform listener fills it until draw or a copy clears listeningPass. A
 * pass that renders into passTarget is followed by copyTarget, which moves the result into the
 * target the next pass reads.
 */
#include "director/post_chain.h"

#include <cmath>

#include "director/demo_clock.h"
#include "director/envelopes.h"
#include "director/frame.h"
#include "director/scenes.h"
#include "gl/gpu_registry.h"
#include "gl/pipeline.h"
#include "gl/screen.h"
#include "gl/screen_helpers.h"

PassRecorder* passRecorder = nullptr;

// The pass whose GL calls are being recorded; null between passes, so that
// nothing set outside a pass is put down to one.
static PassRecord* listeningPass = nullptr;

// Sampler bindings arrive with count 0 and go to sources; value calls carry 1 to 4 floats and go
// to uniforms. Once either array is full, later calls are dropped. With no pass listening, nothing
// is kept.
static void recordUniformCall(const UniformCall& call) {
    PassRecord* r = listeningPass;
    if (!r) return;
    if (call.count == 0) {
        if (r->sourceCount < PassRecord::maxSources)
            r->sources[r->sourceCount++] = {call.location, call.texture, call.unit};
    } else if (r->uniformCount < PassRecord::maxUniforms) {
        r->uniforms[r->uniformCount++] = {call.location, call.count,
                                          {call.values[0], call.values[1], call.values[2], call.values[3]}};
    }
}

// Starts the record of one pass and listens to the uniform setters for it.
static void startRecord(const ShaderProgram* program, const RenderTarget* destination) {
    // Cleared first, so that a pass with no recorder, or one past the capacity, never appends to
    // the previous pass's record.
    listeningPass = nullptr;
    if (!passRecorder) return;
    // count grows even past the capacity, so the total number of passes stays known; only the
    // first 32 records are kept.
    const int index = passRecorder->count++;
    if (index >= PassRecorder::capacity) return;
    PassRecord& r = passRecorder->passes[index];
    r.program = program;
    r.destination = destination;
    r.sourceCount = 0;
    r.uniformCount = 0;
    uniformListener = recordUniformCall;
    listeningPass = &r;
}

// The record opens before the destination and program are bound, so every setter call made between
// here and draw lands in it.
ShaderPass::ShaderPass(const ShaderProgram* program, const RenderTarget* destination)
    : program_(program), destination_(destination) {
    startRecord(program, destination);
    if (destination_) destination_->bind();
    program_->use();
}

ShaderPass& ShaderPass::source(const Uniform& sampler, const RenderTarget* target, int unit) {
    program_->bindTexture(sampler.location, target->texture(), unit);
    return *this;
}

ShaderPass& ShaderPass::set(const Uniform& uniform, float x) {
    program_->setUniform1f(uniform.location, x);
    return *this;
}

ShaderPass& ShaderPass::set(const Uniform& uniform, float x, float y) {
    program_->setUniform2f(uniform.location, x, y);
    return *this;
}

ShaderPass& ShaderPass::set(const Uniform& uniform, float x, float y, float z) {
    program_->setUniform3f(uniform.location, x, y, z);
    return *this;
}

ShaderPass& ShaderPass::set(const Uniform& uniform, float x, float y, float z, float w) {
    program_->setUniform4f(uniform.location, x, y, z, w);
    return *this;
}

// listeningPass is cleared last, so a uniform call made outside any pass is not put down to this
// one.
void ShaderPass::draw() {
    drawQuad();
    program_->unuse();
    if (destination_) destination_->unbind();
    listeningPass = nullptr;
}

// Recorded as a pass of copyProgram into current; drawTargetCopy samples from unit 0.
void copyToCurrent(const RenderTarget* from, const RenderTarget* current) {
    startRecord(copyProgram.program, current);
    drawTargetCopy(from, 0);
    listeningPass = nullptr;
}

void copyTarget(const RenderTarget* from, const RenderTarget* into) {
    into->bind();
    copyToCurrent(from, into);
    into->unbind();
}

// The oscillation of the CRT's jump follows the phase of the last beat.
static float beatOscillation(float envelopeValue) {
    // The cosine runs on the time since envelope C last started, whichever envelope value is
    // passed in, so both sync and beat swing with the beat. Example: value 0.5 at 0.2 demoTime
    // after the beat gives |cos(1.6) * 0.5|, about 0.015.
    return std::fabs(std::cos(8.0f * (demoClock.demoTime - envelopeC.start)) * envelopeValue);
}

// A nine-tap blur pass; the step is the same all over the picture.
static void blur(const BlurProgram& p, const RenderTarget* from, const RenderTarget* into, float step) {
    // The second radius component is always 0 here; the program passed in decides whether the blur
    // is horizontal or vertical.
    ShaderPass(p.program, into).source(p.texture, from, 0).set(p.radius, step, 0.0f).draw();
}

void runPostChain() {
    const float w = static_cast<float>(screenWidth);
    const float h = static_cast<float>(screenHeight);
    // composeScene left the scene bound; every pass below binds its own destination.
    sceneTarget->unbind();
    selectQuadArrays();

    // The copper time runs at twice the scene age.
    if (sceneSettings.copperOn) {
        const CopperProgram& p = copperProgram;
        ShaderPass(p.program, passTarget)
            .source(p.texture, sceneTarget, 0)
            .set(p.copper, 0.75f, 0.25f, 144.0f, 8.0f)
            .set(p.time, 2.0f * sceneAge)
            .draw();
        copyTarget(passTarget, sceneTarget);
    }

    // Feedback: the scene over its fading history, then the history
    // refreshed from the previous frame's filtered picture.
    const FeedbackProgram& fb = feedbackProgram;
    // The second pass reads glowTarget before this function rewrites it, so it sees the previous
    // frame's filtered, TV-treated and softened picture.
    ShaderPass(fb.program, passTarget)
        .source(fb.source, sceneTarget, 0)
        .source(fb.previous, feedbackTarget, 1)
        .set(fb.mix, 0.2f, 0.8f)
        .draw();
    // From here sceneTarget holds the fed-back scene, which the glow blurs and mixes.
    copyTarget(passTarget, sceneTarget);
    ShaderPass(fb.program, passTarget)
        .source(fb.source, glowTarget, 0)
        .source(fb.previous, feedbackTarget, 1)
        .set(fb.mix, 0.6f, 0.4f)
        .draw();
    copyTarget(passTarget, feedbackTarget);

    // Glow: two blur pairs, both directions scaled by the height.
    blur(blurHProgram, sceneTarget, blurTargetA, 2.0f / h);
    // The blurs ping-pong between A and B, and blurTargetB ends with the result. At height 720 the
    // steps are about 0.0028, then about 0.0014.
    blur(blurVProgram, blurTargetA, blurTargetB, 2.0f / h);
    blur(blurHProgram, blurTargetB, blurTargetA, 1.0f / h);
    blur(blurVProgram, blurTargetA, blurTargetB, 1.0f / h);
    const GlowProgram& g = glowProgram;
    // Written straight into glowTarget, which none of its sources read, so no copy follows.
    ShaderPass(g.program, glowTarget)
        .source(g.source, sceneTarget, 0)
        .source(g.glow, blurTargetB, 1)
        .set(g.mix, 0.5f, 0.5f)
        .draw();

    // The flash envelope's value is handed to the filter here, after the glow.
    const FilterProgram& f = filterProgram;
    ShaderPass(f.program, passTarget)
        .source(f.texture, glowTarget, 0)
        .set(f.filter, 0.9f, 0.95f, 0.85f)
        .set(f.color, 0.625f, 1.0f, -0.125f, 0.375f)
        .set(f.flash, flashEnvelope.value)
        .draw();
    // Copied back so the TV pass reads the filtered picture from glowTarget.
    copyTarget(passTarget, glowTarget);

    const TvProgram& tv = tvProgram;
    ShaderPass(tv.program, passTarget)
        .source(tv.texture, glowTarget, 0)
        .set(tv.offset, 2.0f / w, 2.0f / w)
        .set(tv.noise, 0.375f)
        .set(tv.retrace, 0.0125f, 1.5f, 0.5f)
        .set(tv.time, sceneAge)
        .draw();
    // glowTarget now holds the picture that the softening and, on the next frame, the feedback
    // pass read.
    copyTarget(passTarget, glowTarget);

    // Softening before the monitor.
    blur(blurHProgram, glowTarget, passTarget, 0.000625f);
    // The softening step is a fixed 0.000625 rather than a fraction of the screen size. Its two
    // passes go glowTarget to passTarget and back, so no copy is needed.
    blur(blurVProgram, passTarget, glowTarget, 0.000625f);

    const CrtProgram& c = crtProgram;
    // Reads the dust picture that drawDustAndClear drew this frame. Both sync and beat go through
    // beatOscillation.
    ShaderPass(c.program, crtTarget)
        .source(c.texture, glowTarget, 0)
        .source(c.texDust, dustTarget, 1)
        .set(c.resolution, w, h)
        .set(c.ratio, ratioX * 0.25f, ratioY * 0.25f)
        .set(c.deform, 0.6f, 0.46f)
        .set(c.ghost1, 0.0125f, 0.0f, 0.0f, -0.25f)
        .set(c.ghost2, 0.0175f, 0.0f, 0.0f, 0.25f)
        .set(c.gradient, 0.25f, 0.5f, 0.0375f)
        .set(c.gradientColor, 0.9f, 0.8f, 0.5f)
        .set(c.dust, 0.1f, 0.0f, 1.0f)
        .set(c.vignetting, 1.0f)
        .set(c.aberration, 4.0f)
        .set(c.moire, 0.75f, -0.25f, 0.25f, 1.0f)
        .set(c.scanline, 0.75f, -0.25f, 0.5f, 0.0f)
        .set(c.corner, 0.0f, 0.85f, 0.98f)
        .set(c.time, sceneAge)
        .set(c.sync, beatOscillation(envelopeA.value))
        .set(c.beat, beatOscillation(envelopeC.value))
        .draw();

    // The mirror and radial passes each read crtTarget and are copied back into it, so the final
    // copy to the window sees both.
    const MirrorProgram& m = mirrorProgram;
    ShaderPass(m.program, passTarget)
        .source(m.texture, crtTarget, 0)
        .set(m.mirror, 0.0875f, 0.0875f, 2.0f, 2.0f)
        .draw();
    copyTarget(passTarget, crtTarget);
    const RadialProgram& r = radialProgram;
    ShaderPass(r.program, passTarget)
        .source(r.texture, crtTarget, 0)
        .set(r.radial, 6.0f, 0.85f, 16.0f, 0.085f)
        .draw();
    copyTarget(passTarget, crtTarget);

    // The last copy also leaves texture unit 0 selected, where the next
    // frame's fixed-function layers expect it.
    copyToCurrent(crtTarget, nullptr);
}
