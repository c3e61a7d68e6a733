// The start-up warm-up on a real Mesa context of odd size (322 x 242, a
// 161 x 121 background target): it draws with every program, and it leaves
// no trace, neither in the GL state nor in the pixels of the nine targets
// and the window's back buffer; over the pre-roll it runs a step a frame
// after the first frame, and is done before the music is asked to play. A
// binary of its own, since the pipeline is program-wide and made once.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "audio/music.h"
#include "director/demo_clock.h"
#include "director/show_start.h"
#include "director/warm_up.h"
#include "effects/star_mesh.h"
#include "gl/gl_api.h"
#include "gl/gpu_registry.h"
#include "gl/layer_state.h"
#include "gl/pipeline.h"
#include "gl/screen.h"
#include "gl/screen_helpers.h"
#include "gl_test_context.h"
#include "platform/services.h"

namespace {

constexpr int W = 322, H = 242;

// The timer, set by the test: microseconds.
int64_t ticks = 0;
int64_t fakeFrequency() { return 1000000; }
int64_t fakeCount() { return ticks; }

class WarmUp : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!openGlTestContext(W, H)) return;
        screenLayout = computeScreenLayout(W, H);
        buildStarMesh(starSize);
        counterSource = CounterSource{fakeFrequency, fakeCount};
        started = startPipeline();
    }
    void SetUp() override { ASSERT_TRUE(started) << glTestContextError(); }
    static inline bool started = false;
};

// A named list of what GL reports, so that a difference says where it is.
using StateList = std::vector<std::pair<std::string, double>>;

void addIntegers(StateList& s, const char* name, GLenum what, int count) {
    GLint v[16] = {};
    glGetIntegerv(what, v);
    for (int i = 0; i < count; ++i) s.emplace_back(name + std::string("[") + std::to_string(i) + "]", v[i]);
}

void addFloats(StateList& s, const char* name, GLenum what, int count) {
    GLfloat v[16] = {};
    glGetFloatv(what, v);
    for (int i = 0; i < count; ++i) s.emplace_back(name + std::string("[") + std::to_string(i) + "]", v[i]);
}

void addPointer(StateList& s, const char* name, GLenum what) {
    GLvoid* p = nullptr;
    glGetPointerv(what, &p);
    s.emplace_back(name, static_cast<double>(reinterpret_cast<uintptr_t>(p)));
}

const char* const samplerNames[] = {"texture", "source", "previous", "glow", "tex_dust"};

StateList readState() {
    StateList s;
    const std::pair<const char*, GLenum> capabilities[] = {
        {"blend", GL_BLEND},         {"fog", GL_FOG},           {"cull face", GL_CULL_FACE},
        {"depth test", GL_DEPTH_TEST}, {"line smooth", GL_LINE_SMOOTH}, {"scissor", GL_SCISSOR_TEST},
        {"vertex array", GL_VERTEX_ARRAY}, {"tex coord array", GL_TEXTURE_COORD_ARRAY},
        {"colour array", GL_COLOR_ARRAY},
    };
    for (const auto& [name, cap] : capabilities) s.emplace_back(name, glIsEnabled(cap));
    addIntegers(s, "active texture", GL_ACTIVE_TEXTURE, 1);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < 2; ++unit) {
        ext::glActiveTextureARB(GL_TEXTURE0 + unit);
        const std::string u = "unit " + std::to_string(unit) + " ";
        s.emplace_back(u + "texturing", glIsEnabled(GL_TEXTURE_2D));
        addIntegers(s, (u + "texture").c_str(), GL_TEXTURE_BINDING_2D, 1);
    }
    ext::glActiveTextureARB(static_cast<GLenum>(active));
    addIntegers(s, "blend source", GL_BLEND_SRC, 1);
    addIntegers(s, "blend destination", GL_BLEND_DST, 1);
    addIntegers(s, "polygon mode", GL_POLYGON_MODE, 2);
    addFloats(s, "line width", GL_LINE_WIDTH, 1);
    addFloats(s, "colour", GL_CURRENT_COLOR, 4);
    addFloats(s, "clear colour", GL_COLOR_CLEAR_VALUE, 4);
    addIntegers(s, "program", GL_CURRENT_PROGRAM, 1);
    addIntegers(s, "framebuffer", GL_FRAMEBUFFER_BINDING_EXT, 1);
    addIntegers(s, "viewport", GL_VIEWPORT, 4);
    addIntegers(s, "scissor box", GL_SCISSOR_BOX, 4);
    addIntegers(s, "matrix mode", GL_MATRIX_MODE, 1);
    addFloats(s, "projection", GL_PROJECTION_MATRIX, 16);
    addFloats(s, "modelview", GL_MODELVIEW_MATRIX, 16);
    addPointer(s, "vertex pointer", GL_VERTEX_ARRAY_POINTER);
    addIntegers(s, "vertex size", GL_VERTEX_ARRAY_SIZE, 1);
    addIntegers(s, "vertex type", GL_VERTEX_ARRAY_TYPE, 1);
    addPointer(s, "tex coord pointer", GL_TEXTURE_COORD_ARRAY_POINTER);
    addPointer(s, "colour pointer", GL_COLOR_ARRAY_POINTER);
    addFloats(s, "fog colour", GL_FOG_COLOR, 4);
    // The sampler units the programs keep between draws: the warm-up leaves
    // them on unit 0, as linking does.
    int i = 0;
    for (const ShaderProgram* p = gpuRegistry.programs; p; p = p->next, ++i) {
        for (const char* sampler : samplerNames) {
            const GLint location = p->uniformLocation(sampler);
            if (location == -1) continue;
            GLint unit = -1;
            const auto getUniformiv =
                reinterpret_cast<PFNGLGETUNIFORMIVPROC>(glProcLookup("glGetUniformiv"));
            getUniformiv(p->program, location, &unit);
            s.emplace_back("program " + std::to_string(i) + " " + sampler + " unit", unit);
        }
    }
    return s;
}

// A state unlike the one the warm-up sets, on every item it touches.
const float someVertices[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const float someColours[16] = {};

void setUnusualState() {
    // Samplers as linking leaves them: all on unit 0.
    for (const ShaderProgram* p = gpuRegistry.programs; p; p = p->next) {
        p->use();
        for (const char* sampler : samplerNames) {
            const GLint location = p->uniformLocation(sampler);
            if (location != -1) ext::glUniform1i(location, 0);
        }
    }
    glDisable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 2, W - 3, H - 4);
    ext::glActiveTextureARB(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, logoTexture);
    ext::glActiveTextureARB(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, emblemTexture);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.25f, 0.5f, 0.75f, 0.125f);
    glClearColor(0.5f, 0.25f, 0.125f, 1.0f);
    glLineWidth(2.0f);
    glPolygonMode(GL_FRONT, GL_POINT);
    glViewport(3, 5, 100, 90);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-3, 7, -2, 9, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1.0f, 2.0f, 3.0f);
    glMatrixMode(GL_TEXTURE);
    glVertexPointer(4, GL_FLOAT, 0, someVertices);
    glTexCoordPointer(2, GL_FLOAT, 0, someVertices + 2);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, someColours);
    tvProgram.program->use();
    ext::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, glowTarget->framebuffer);
}

void expectSameState(const StateList& before, const StateList& after) {
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].second, after[i].second) << before[i].first << " changed by the warm-up";
    }
}

TEST_F(WarmUp, LeavesTheGlStateAsItFoundIt) {
    setUnusualState();
    const StateList before = readState();
    warmUpPipeline();
    expectSameState(before, readState());
    // And as the pipeline start-up leaves it for the first frame.
    glDisable(GL_SCISSOR_TEST);
    glDisableClientState(GL_COLOR_ARRAY);
    ext::glUseProgram(0);
    ext::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glMatrixMode(GL_MODELVIEW);
}

using Pixels = std::vector<uint8_t>;

Pixels readBound(int width, int height) {
    Pixels p(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

Pixels readTarget(const RenderTarget* t) {
    t->bind();
    Pixels p = readBound(t->width, t->height);
    t->unbind();
    return p;
}

// Noise, different in every target, so that a target put back from another
// one, shifted or flipped, or not at all, shows.
void fillWithNoise(const RenderTarget* t, std::mt19937& random) {
    Pixels noise(static_cast<size_t>(t->width) * t->height * 4);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    glBindTexture(GL_TEXTURE_2D, t->texture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width, t->height, GL_RGBA, GL_UNSIGNED_BYTE, noise.data());
}

// The window's back buffer: a few rectangles, none symmetric.
void fillWindow() {
    ext::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glEnable(GL_SCISSOR_TEST);
    const int rects[][4] = {{0, 0, W, H}, {0, 0, 7, 3}, {W - 50, H - 20, 50, 20}, {100, 30, 1, 150}};
    int i = 0;
    for (const auto& r : rects) {
        glScissor(r[0], r[1], r[2], r[3]);
        glClearColor(0.1f * i, 1.0f - 0.2f * i, 0.3f + 0.1f * i, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ++i;
    }
    glDisable(GL_SCISSOR_TEST);
}

TEST_F(WarmUp, LeavesThePixelsOfEveryTargetAndOfTheWindow) {
    std::mt19937 random(7);
    std::vector<std::pair<const RenderTarget*, Pixels>> targets;
    for (const RenderTarget* t = gpuRegistry.targets; t; t = t->next) {
        fillWithNoise(t, random);
        targets.emplace_back(t, readTarget(t));
    }
    ASSERT_EQ(targets.size(), 9u);
    fillWindow();
    const Pixels window = readBound(W, H);

    warmUpPipeline();

    int count = 0;
    for (const RenderTarget* t = gpuRegistry.targets; t; t = t->next) ++count;
    EXPECT_EQ(count, 9) << "the warm-up leaves its own target in the registry";
    for (const auto& [t, pixels] : targets) {
        EXPECT_TRUE(readTarget(t) == pixels) << "target " << t->framebuffer << " (" << t->width << " x "
                                             << t->height << ") changed by the warm-up";
    }
    ext::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    EXPECT_TRUE(readBound(W, H) == window) << "the window's back buffer changed by the warm-up";
}

// Every glUseProgram the warm-up makes, as GL receives it.
std::vector<GLuint> usedPrograms;
PFNGLUSEPROGRAMPROC realUseProgram = nullptr;

void APIENTRY recordUseProgram(GLuint program) {
    usedPrograms.push_back(program);
    realUseProgram(program);
}

TEST_F(WarmUp, DrawsWithEveryProgramAndLeavesTheCurrentOne) {
    copyProgram.program->use();
    realUseProgram = ext::glUseProgram;
    ext::glUseProgram = recordUseProgram;
    usedPrograms.clear();
    warmUpPipeline();
    ext::glUseProgram = realUseProgram;

    std::set<GLuint> expected;
    for (const ShaderProgram* p = gpuRegistry.programs; p; p = p->next) expected.insert(p->program);
    ASSERT_EQ(expected.size(), 15u);
    std::set<GLuint> used(usedPrograms.begin(), usedPrograms.end());
    used.erase(0);
    EXPECT_EQ(used, expected);
    ASSERT_FALSE(usedPrograms.empty());
    EXPECT_EQ(usedPrograms.back(), copyProgram.program->program) << "the program current before is current again";
    ext::glUseProgram(0);
}

// The fixed-function layers the warm-up draws, each seen as it begins.
std::vector<Layer> drawnLayers;
void recordLayer(Layer layer, LayerMoment moment) {
    if (moment == LayerMoment::During) drawnLayers.push_back(layer);
}

TEST_F(WarmUp, DrawsEveryFixedFunctionLayerButTheRasterBars) {
    drawnLayers.clear();
    layerObserver = recordLayer;
    warmUpPipeline();
    layerObserver = nullptr;
    // The raster bars draw as the console frame does; the dust, background
    // and picture layers are the warm-up's own draws.
    const std::vector<Layer> expected = {Layer::Star,      Layer::Star,      Layer::ConsoleFrame,
                                         Layer::ConsoleText, Layer::CrashBox,  Layer::CrashText,
                                         Layer::Statistics,  Layer::Solid,     Layer::Slogan};
    EXPECT_EQ(drawnLayers, expected);
}

// The warm-up as the show runs it: nothing before the first frame, then one
// step a frame, each drawing with one program at most, until every program
// has been drawn with; and whatever is left is done before the music is
// asked to play.
bool finishedWhenPlayed = false;
void recordPlay() { finishedWhenPlayed = warmUpFinished(); }

TEST_F(WarmUp, RunsAStepAFrameAfterTheFirst) {
    realUseProgram = ext::glUseProgram;
    ext::glUseProgram = recordUseProgram;
    usedPrograms.clear();
    startWarmUp();
    continueWarmUp();
    EXPECT_TRUE(usedPrograms.empty()) << "the first frame waits for a step of the warm-up";
    EXPECT_FALSE(warmUpFinished());

    std::set<GLuint> used;
    int frames = 0;
    while (!warmUpFinished() && frames < 100) {
        usedPrograms.clear();
        continueWarmUp();
        ++frames;
        std::set<GLuint> inFrame(usedPrograms.begin(), usedPrograms.end());
        inFrame.erase(0);
        EXPECT_LE(inFrame.size(), 1u) << "frame " << frames << " of the warm-up";
        used.insert(inFrame.begin(), inFrame.end());
    }
    ext::glUseProgram = realUseProgram;
    EXPECT_TRUE(warmUpFinished());
    EXPECT_GE(frames, 15) << "one step a frame";
    EXPECT_EQ(used.size(), 15u);
    usedPrograms.clear();
    continueWarmUp();
    EXPECT_TRUE(usedPrograms.empty()) << "nothing is left once it is done";
}

TEST_F(WarmUp, IsDoneBeforeTheMusicIsAskedToPlay) {
    const MusicControl realMusic = musicControl;
    musicControl.play = recordPlay;
    startWarmUp();
    continueWarmUp();
    continueWarmUp();
    ASSERT_FALSE(warmUpFinished());

    demoClock.musicStarted = false;
    ticks = static_cast<int64_t>(double(preRoll) * 1000000.0) + 1;
    clockStep();
    musicControl = realMusic;
    ASSERT_TRUE(demoClock.musicStarted);
    EXPECT_TRUE(finishedWhenPlayed);
}

}  // namespace
