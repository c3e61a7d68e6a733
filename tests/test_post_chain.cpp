// The full-screen passes of one frame, recorded as GL receives them, against
// lists written out by hand: program, sampled targets and units,
// destination and every uniform value, for a scene with the copper stage
// and one without. The lists name each uniform; the location it must reach
// is asked of the linked program itself.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "director/envelopes.h"
#include "director/frame.h"
#include "director/layers.h"
#include "director/post_chain.h"
#include "frame_test_setup.h"
#include "platform/services.h"
#include "test_platform.h"

namespace {

using namespace frametest;

// A sampler the pass must set: its uniform name, the target whose texture it must see, and its
// texture unit.
struct Source {
    std::string name;
    const RenderTarget* target;
    int unit;
};
// A uniform by name with the floats it must receive; the number of floats is the recorded count.
struct Value {
    std::string name;
    std::vector<float> values;
};
// One full-screen pass as the test expects it; a null destination stands for the window, as
// targetName shows.
struct Expected {
    const ShaderProgram* program;
    std::vector<Source> sources;
    const RenderTarget* destination;
    std::vector<Value> uniforms;
};

// A copy pass samples from on unit 0, writes into, and sets no other uniform.
Expected copy(const RenderTarget* from, const RenderTarget* into) {
    return {copyProgram.program, {{"texture", from, 0}}, into, {}};
}

// Names instead of pointers make a mismatch readable; anything not in the table prints as "?".
std::string targetName(const RenderTarget* t) {
    const std::map<const RenderTarget*, std::string> names = {
        {nullptr, "window"},
        {sceneTarget, "sceneTarget"},
        {crtTarget, "crtTarget"},
        {glowTarget, "glowTarget"},
        {dustTarget, "dustTarget"},
        {backgroundTarget, "backgroundTarget"},
        {blurTargetA, "blurTargetA"},
        {blurTargetB, "blurTargetB"},
        {passTarget, "passTarget"},
        {feedbackTarget, "feedbackTarget"},
    };
    auto it = names.find(t);
    return it == names.end() ? "?" : it->second;
}

std::string programName(const ShaderProgram* p) {
    const std::map<const ShaderProgram*, std::string> names = {
        {copyProgram.program, "copy"},         {blurHProgram.program, "blurH"},
        {blurVProgram.program, "blurV"},       {glowProgram.program, "glow"},
        {copperProgram.program, "copper"},     {feedbackProgram.program, "feedback"},
        {filterProgram.program, "filter"},     {tvProgram.program, "tv"},
        {crtProgram.program, "crt"},           {mirrorProgram.program, "mirror"},
        {radialProgram.program, "radial"},     {terrainProgram.program, "terrain"},
        {sphereLatticeProgram.program, "sphereLattice"}, {fractalProgram.program, "fractal"},
        {barLatticeProgram.program, "barLattice"},
    };
    auto it = names.find(p);
    return it == names.end() ? "?" : it->second;
}

// A texture owned by no target becomes "texture N", which never equals a target name, so a stray
// texture fails the comparison visibly.
std::string targetOfTexture(GLuint texture) {
    for (const RenderTarget* t : {sceneTarget, crtTarget, glowTarget, dustTarget, backgroundTarget, blurTargetA,
                                  blurTargetB, passTarget, feedbackTarget})
        if (t->texture() == texture) return targetName(t);
    return "texture " + std::to_string(texture);
}

GLint locationIn(const ShaderProgram* program, const std::string& name) {
    return ext::glGetUniformLocationARB(program->program, name.c_str());
}

// Checks the pass count first, then each pass in order: program, destination, samplers in their
// recorded order, and uniforms with their locations and values.
void expectPasses(const PassRecorder& recorder, const std::vector<Expected>& expected) {
    ASSERT_EQ(recorder.count, static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const PassRecord& got = recorder.passes[i];
        const Expected& want = expected[i];
        SCOPED_TRACE("pass " + std::to_string(i) + " (" + programName(want.program) + " into " +
                     targetName(want.destination) + ")");
        EXPECT_EQ(programName(got.program), programName(want.program));
        EXPECT_EQ(targetName(got.destination), targetName(want.destination));

        ASSERT_EQ(got.sourceCount, static_cast<int>(want.sources.size()));
        for (size_t k = 0; k < want.sources.size(); ++k) {
            const auto& g = got.sources[k];
            const auto& w = want.sources[k];
            // Locations come from the expected program, so a wrong program also shows up as wrong
            // locations here.
            const GLint location = locationIn(want.program, w.name);
            ASSERT_NE(location, -1) << w.name << ": every sampler of the chain is used";
            EXPECT_EQ(g.location, location) << w.name;
            EXPECT_EQ(targetOfTexture(g.texture), targetName(w.target)) << w.name;
            EXPECT_EQ(g.unit, w.unit) << w.name;
        }

        // A uniform that the program's text does not use has no location and
        // reaches GL with nothing (some backgrounds ignore sync or beat).
        std::vector<const Value*> sent;
        std::vector<GLint> locations;
        // Uniforms whose location is -1 are dropped before comparing, so the record must hold
        // exactly the remaining ones, in the list's order.
        for (const Value& w : want.uniforms) {
            const GLint location = locationIn(want.program, w.name);
            if (location == -1) continue;
            sent.push_back(&w);
            locations.push_back(location);
        }
        ASSERT_EQ(got.uniformCount, static_cast<int>(sent.size()));
        for (size_t u = 0; u < sent.size(); ++u) {
            const auto& g = got.uniforms[u];
            const Value& w = *sent[u];
            EXPECT_EQ(g.location, locations[u]) << w.name;
            ASSERT_EQ(g.count, static_cast<int>(w.values.size())) << w.name;
            for (int k = 0; k < g.count; ++k) {
                // The tolerance is relative with a floor: 1e-5 times the magnitude, at least 1e-5;
                // resolution 1024 may be off by 0.01024, while a time of 0.1 may be off by only
                // 1e-5.
                EXPECT_NEAR(g.values[k], w.values[k], 1e-5 * std::max(1.0f, std::fabs(w.values[k])))
                    << w.name << "[" << k << "]";
            }
        }
    }
}

// The chain after the scene's layers, from the feedback stage on; the
// frame-dependent values are passed in.
std::vector<Expected> chainFromFeedback(float sceneAge, float flash, float sync, float beat) {
    // The frame size the resolution, offset and blur radius values are written against; for
    // example 2 / h is 2 / 768, about 0.0026.
    const float w = 1024.0f, h = 768.0f;
    // Twenty-one passes: two feedback mixes, four blur passes into blurTargetB, glow, filter, tv,
    // a small blur, crt with dust, mirror and radial, each through passTarget where copied back,
    // and last the crt target copied to the window.
    return {
        {feedbackProgram.program, {{"source", sceneTarget, 0}, {"previous", feedbackTarget, 1}}, passTarget,
         {{"mix", {0.2f, 0.8f}}}},
        copy(passTarget, sceneTarget),
        {feedbackProgram.program, {{"source", glowTarget, 0}, {"previous", feedbackTarget, 1}}, passTarget,
         {{"mix", {0.6f, 0.4f}}}},
        copy(passTarget, feedbackTarget),
        {blurHProgram.program, {{"texture", sceneTarget, 0}}, blurTargetA, {{"radius", {2 / h, 0}}}},
        {blurVProgram.program, {{"texture", blurTargetA, 0}}, blurTargetB, {{"radius", {2 / h, 0}}}},
        {blurHProgram.program, {{"texture", blurTargetB, 0}}, blurTargetA, {{"radius", {1 / h, 0}}}},
        {blurVProgram.program, {{"texture", blurTargetA, 0}}, blurTargetB, {{"radius", {1 / h, 0}}}},
        {glowProgram.program, {{"source", sceneTarget, 0}, {"glow", blurTargetB, 1}}, glowTarget,
         {{"mix", {0.5f, 0.5f}}}},
        {filterProgram.program, {{"texture", glowTarget, 0}}, passTarget,
         {{"filter", {0.9f, 0.95f, 0.85f}}, {"color", {0.625f, 1.0f, -0.125f, 0.375f}}, {"flash", {flash}}}},
        copy(passTarget, glowTarget),
        {tvProgram.program, {{"texture", glowTarget, 0}}, passTarget,
         {{"offset", {2 / w, 2 / w}}, {"noise", {0.375f}}, {"retrace", {0.0125f, 1.5f, 0.5f}}, {"time", {sceneAge}}}},
        copy(passTarget, glowTarget),
        {blurHProgram.program, {{"texture", glowTarget, 0}}, passTarget, {{"radius", {0.000625f, 0}}}},
        {blurVProgram.program, {{"texture", passTarget, 0}}, glowTarget, {{"radius", {0.000625f, 0}}}},
        {crtProgram.program, {{"texture", glowTarget, 0}, {"tex_dust", dustTarget, 1}}, crtTarget,
         {{"resolution", {w, h}},
          {"ratio", {1.0f, 1.0f}},
          {"deform", {0.6f, 0.46f}},
          {"ghost1", {0.0125f, 0.0f, 0.0f, -0.25f}},
          {"ghost2", {0.0175f, 0.0f, 0.0f, 0.25f}},
          {"gradient", {0.25f, 0.5f, 0.0375f}},
          {"gradient_color", {0.9f, 0.8f, 0.5f}},
          {"dust", {0.1f, 0.0f, 1.0f}},
          {"vignetting", {1.0f}},
          {"aberration", {4.0f}},
          {"moire", {0.75f, -0.25f, 0.25f, 1.0f}},
          {"scanline", {0.75f, -0.25f, 0.5f, 0.0f}},
          {"corner", {0.0f, 0.85f, 0.98f}},
          {"time", {sceneAge}},
          {"sync", {sync}},
          {"beat", {beat}}}},
        {mirrorProgram.program, {{"texture", crtTarget, 0}}, passTarget, {{"mirror", {0.0875f, 0.0875f, 2.0f, 2.0f}}}},
        copy(passTarget, crtTarget),
        {radialProgram.program, {{"texture", crtTarget, 0}}, passTarget, {{"radial", {6.0f, 0.85f, 16.0f, 0.085f}}}},
        copy(passTarget, crtTarget),
        copy(crtTarget, nullptr),
    };
}

// a is taken by value, so the caller's vector is untouched and the joined copy is returned.
std::vector<Expected> concat(std::vector<Expected> a, const std::vector<Expected>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PostChain : public ::testing::Test {
protected:
    // Tests are skipped, not failed, when no GL context can be made; the recorder starts empty.
    void SetUp() override {
        const char* error = "";
        if (!startFrameTestPipeline(&error)) GTEST_SKIP() << "no GL context: " << error;
        recorder.clear();
    }
    // Clearing the global on teardown means it never points at this fixture's recorder after the
    // fixture is gone, even if a test stops between setting and clearing it.
    void TearDown() override { passRecorder = nullptr; }

    // Recording is switched on only around renderFrame, so passes from anything else are not
    // captured.
    void recordFrame() {
        passRecorder = &recorder;
        renderFrame();
        passRecorder = nullptr;
    }

    PassRecorder recorder;
};

// Falls from 1 at phase 0 to 0 at 1.5707964 (π/2 as a float) and stays 0 beyond; for phase 0.25 it
// gives 1 - sin 0.25, about 0.753.
float fallingEnvelope(float phase) { return phase > 1.5707964f ? 0.0f : 1.0f - std::sin(phase); }

TEST_F(PostChain, SphereSloganFrameRunsCopperAndTheWholeChain) {
    // The crash sync is made to run too, so that `sync` is not trivially 0.
    const double switchSeconds = 20.0, ageSeconds = 0.1;
    // The clock runs in demo units, so seconds are scaled by demoTimePerSecond.
    demoClock.demoTime = static_cast<float>(switchSeconds * demoTimePerSecond);
    startEnvelopeA(0.125f);
    switchSceneAt(static_cast<int>(SceneType::SphereSlogan), switchSeconds, ageSeconds);
    const float trigger = demoClock.demoTime;
    recordFrame();

    const float now = demoClock.demoTime;
    // renderFrame advances the clock, so the scene's age is positive and the time-dependent values
    // are not trivially at their start.
    ASSERT_GT(now, trigger);
    const float age = now - trigger;  // the scene started at the trigger
    // Each value is derived from the same age: with age 0.1, swing is cos 0.8, about 0.697, the
    // beat envelope is fallingEnvelope(0.25), about 0.753, and the crt beat becomes |0.697 x
    // 0.753|, about 0.524.
    const float swing = std::cos(8.0f * age);
    const float beatEnvelope = fallingEnvelope(2.5f * age);
    const float syncEnvelope = fallingEnvelope(0.125f * age);
    const float flash = fallingEnvelope(2.0f * age);
    const float w = 1024.0f, h = 768.0f;

    std::vector<Expected> expected = {
        // The background, raymarched at half size, then stretched over the scene.
        {sphereLatticeProgram.program, {}, backgroundTarget,
         {{"resolution", {w, h}}, {"time", {age}}, {"sync", {syncEnvelope}}, {"beat", {beatEnvelope}}}},
        copy(backgroundTarget, sceneTarget),
        {copperProgram.program, {{"texture", sceneTarget, 0}}, passTarget,
         {{"copper", {0.75f, 0.25f, 144.0f, 8.0f}}, {"time", {2.0f * age}}}},
        copy(passTarget, sceneTarget),
    };
    expected = concat(expected, chainFromFeedback(age, flash, std::fabs(swing * syncEnvelope),
                                                  std::fabs(swing * beatEnvelope)));
    // Four passes of the background and copper, then the twenty-one of the shared chain.
    ASSERT_EQ(expected.size(), 25u);  // background and its copy, then 23 draws
    expectPasses(recorder, expected);
}

TEST_F(PostChain, TerrainFrameRunsTheChainWithoutCopper) {
    // Terrain, two seconds in; a beat from an earlier scene is still swinging
    // and the envelopes it started are read as they stand.
    const double triggerSeconds = 40.0;
    demoClock.demoTime = static_cast<float>(triggerSeconds * demoTimePerSecond);
    startEnvelopeC(2.5f);
    startFlash();
    const float beatStart = demoClock.demoTime;
    const double switchSeconds = 40.1, ageSeconds = 0.05;
    switchSceneAt(static_cast<int>(SceneType::Terrain), switchSeconds, ageSeconds);
    const float sceneStart = demoClock.demoTime;
    recordFrame();

    const float now = demoClock.demoTime;
    const float age = now - sceneStart;
    // The beat was started before the scene switch, so sinceBeat is longer than the scene's age
    // and the two are checked separately.
    const float sinceBeat = now - beatStart;
    const float swing = std::cos(8.0f * sinceBeat);
    const float terrainSync = fallingEnvelope(0.125f * age);  // started by the terrain scene
    const float beatEnvelope = fallingEnvelope(2.5f * sinceBeat);
    const float flash = fallingEnvelope(2.0f * sinceBeat);
    // A beat already decayed to 0 would make the beat check trivial.
    ASSERT_GT(beatEnvelope, 0.0f);
    const float w = 1024.0f, h = 768.0f;

    std::vector<Expected> expected = {
        {terrainProgram.program, {}, backgroundTarget,
         {{"resolution", {w, h}}, {"time", {age}}, {"sync", {terrainSync}}, {"beat", {beatEnvelope}}}},
        copy(backgroundTarget, sceneTarget),
    };
    // The crash sync is idle in this scene.
    expected = concat(expected, chainFromFeedback(age, flash, 0.0f, std::fabs(swing * beatEnvelope)));
    // Two background passes and the twenty-one of the shared chain, with no copper pair.
    ASSERT_EQ(expected.size(), 23u);  // background and its copy, then 21 draws
    expectPasses(recorder, expected);
}

TEST_F(PostChain, EachBackgroundTakesItsSyncEnvelope) {
    // The terrain follows envelope B, the three lattices envelope A; the
    // envelopes are given values that tell them apart.
    struct Case {
        bool SceneSettings::*on;
        const ShaderProgram* program;
        float sync;
    };
    // Distinct envelope values make a background reading the wrong envelope fail; the expected
    // beat 0.75 is envelope C and the time 1.5 is sceneAge, both set directly rather than through
    // the clock.
    envelopeA.value = 0.25f;
    envelopeB.value = 0.5f;
    envelopeC.value = 0.75f;
    sceneAge = 1.5f;
    const Case cases[] = {
        {&SceneSettings::terrainOn, terrainProgram.program, 0.5f},
        {&SceneSettings::sphereLatticeOn, sphereLatticeProgram.program, 0.25f},
        {&SceneSettings::fractalOn, fractalProgram.program, 0.25f},
        {&SceneSettings::barLatticeOn, barLatticeProgram.program, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(programName(c.program));
        // Resetting the settings leaves exactly one background switched on per case.
        sceneSettings = SceneSettings{};
        sceneSettings.*c.on = true;
        recorder.clear();
        passRecorder = &recorder;
        drawBackgrounds();
        passRecorder = nullptr;
        // The last pass draws into sceneTarget, so it is unbound to start the next case from the
        // window's framebuffer.
        sceneTarget->unbind();
        expectPasses(recorder, {
                                   {c.program, {}, backgroundTarget,
                                    {{"resolution", {1024.0f, 768.0f}},
                                     {"time", {1.5f}},
                                     {"sync", {c.sync}},
                                     {"beat", {0.75f}}}},
                                   copy(backgroundTarget, sceneTarget),
                               });
    }
}

// The record is what GL received: after the frame, each program holds the
// last value recorded for each of its locations, and each sampler its unit.
TEST_F(PostChain, RecordAgreesWithTheProgramsAfterTheFrame) {
    switchSceneAt(static_cast<int>(SceneType::SphereSlogan), 80.0, 0.1);
    recordFrame();
    // Keyed by program and location because the same location numbers recur across programs; a
    // later pass overwrites an earlier one, leaving the last value each program received.
    std::map<std::pair<GLuint, GLint>, std::vector<float>> lastValue;
    std::map<std::pair<GLuint, GLint>, int> lastUnit;
    for (int i = 0; i < recorder.count; ++i) {
        const PassRecord& r = recorder.passes[i];
        const GLuint program = r.program->program;
        for (int k = 0; k < r.sourceCount; ++k) lastUnit[{program, r.sources[k].location}] = r.sources[k].unit;
        for (int k = 0; k < r.uniformCount; ++k) {
            const PassRecord::Value& v = r.uniforms[k];
            lastValue[{program, v.location}] = std::vector<float>(v.values, v.values + v.count);
        }
    }
    // Keeps the comparisons below from passing vacuously on an empty record.
    ASSERT_GT(lastValue.size(), 30u);
    // Read back through the GL library itself, not through the bound entry points.
    const auto getUniformfv = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(platformGlLookup("glGetUniformfv"));
    const auto getUniformiv = reinterpret_cast<PFNGLGETUNIFORMIVPROC>(platformGlLookup("glGetUniformiv"));
    ASSERT_TRUE(getUniformfv && getUniformiv);
    for (const auto& [key, values] : lastValue) {
        float held[4] = {};
        // Four floats cover the largest recorded uniform, a vec4; only the recorded count is
        // compared.
        getUniformfv(key.first, key.second, held);
        for (size_t k = 0; k < values.size(); ++k)
            EXPECT_EQ(held[k], values[k]) << "program " << key.first << ", location " << key.second << "[" << k << "]";
    }
    for (const auto& [key, unit] : lastUnit) {
        GLint held = -1;
        getUniformiv(key.first, key.second, &held);
        EXPECT_EQ(held, unit) << "program " << key.first << " sampler at " << key.second;
    }
}

TEST_F(PostChain, ConsoleFrameDrawsOnlyTheChain) {
    // This scene draws no background and no copper, so the frame is the twenty-one chain passes
    // alone, starting with feedback and ending at the window.
    switchSceneAt(static_cast<int>(SceneType::BootBanner), 60.0, 0.02);
    recordFrame();
    ASSERT_EQ(recorder.count, 21);
    EXPECT_EQ(programName(recorder.passes[0].program), "feedback");
    EXPECT_EQ(targetName(recorder.passes[20].destination), "window");
}

}  // namespace
