// The layers of one frame of every scene type at 1024 x 768 on Mesa: which
// layers draw and in which order, the GL state each draws with, and the state
// between layers, read back from GL before, inside and after every layer. The
// colours GL receives for the fog and the console glyphs are read back too,
// and what WebGL refuses is watched: no shader program drawing with the
// colour array on; and the star's outline bands drawing the colours the line
// polygon mode drew.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "director/envelopes.h"
#include "director/frame.h"
#include "director/layers.h"
#include "director/post_chain.h"
#include "director/statistics_overlay.h"
#include "director/warm_up.h"
#include "effects/text_layers.h"
#include "frame_test_setup.h"
#include "gl/layer_state.h"
#include "gl/screen_helpers.h"

namespace {

using namespace frametest;

// What GL reports of the state a layer may change, and of the state no
// layer may change.
struct GlState {
    bool texturing, blending;
    GLint blendSource, blendDestination;
    bool colourArray, fog;
    GLint frontPolygonMode;
    bool vertexArray, texCoordArray, culling, depthTest;
    float fogColour[4];
    float fogStart, fogEnd;
};

GLint integer(GLenum name) {
    GLint values[4] = {};
    glGetIntegerv(name, values);
    return values[0];
}

GlState readGlState() {
    GlState s{};
    s.texturing = glIsEnabled(GL_TEXTURE_2D);
    s.blending = glIsEnabled(GL_BLEND);
    s.blendSource = integer(GL_BLEND_SRC);
    s.blendDestination = integer(GL_BLEND_DST);
    s.colourArray = glIsEnabled(GL_COLOR_ARRAY);
    s.fog = glIsEnabled(GL_FOG);
    s.frontPolygonMode = integer(GL_POLYGON_MODE);  // front faces first
    s.vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
    s.texCoordArray = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    s.culling = glIsEnabled(GL_CULL_FACE) && integer(GL_CULL_FACE_MODE) == GL_BACK;
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    glGetFloatv(GL_FOG_COLOR, s.fogColour);
    glGetFloatv(GL_FOG_START, &s.fogStart);
    glGetFloatv(GL_FOG_END, &s.fogEnd);
    return s;
}

std::string onOff(bool on) { return on ? "on" : "off"; }

std::string factor(GLint f) {
    switch (f) {
    case GL_ONE: return "one";
    case GL_SRC_COLOR: return "source colour";
    case GL_SRC_ALPHA: return "source alpha";
    default: return std::to_string(f);
    }
}

// The state as a sentence, so that a failure says what differs. Between
// layers the blend function is whatever the last blended layer chose; inside
// a layer it counts while blending is on.
std::string describe(const GlState& s, bool withBlendFunction) {
    std::string d = "texturing " + onOff(s.texturing) + ", blending " + onOff(s.blending);
    if (withBlendFunction && s.blending) d += " (" + factor(s.blendSource) + ", " + factor(s.blendDestination) + ")";
    d += ", colour array " + onOff(s.colourArray) + ", fog " + onOff(s.fog);
    d += s.frontPolygonMode == GL_FILL ? ", filled" : ", front faces " + std::to_string(s.frontPolygonMode);
    if (!s.vertexArray || !s.texCoordArray) d += ", a client array off";
    if (!s.culling) d += ", back faces not culled";
    if (s.depthTest) d += ", depth test on";
    return d;
}

const char* layerName(Layer layer) {
    switch (layer) {
    case Layer::Dust: return "dust";
    case Layer::Background: return "background";
    case Layer::Picture: return "picture";
    case Layer::Solid: return "solid";
    case Layer::Slogan: return "slogan";
    case Layer::Star: return "star";
    case Layer::RasterBars: return "raster bars";
    case Layer::ConsoleFrame: return "console frame";
    case Layer::ConsoleText: return "console text";
    case Layer::CrashBox: return "crash box";
    case Layer::CrashText: return "crash text";
    case Layer::Statistics: return "statistics";
    }
    return "?";
}

struct Sample {
    Layer layer;
    LayerMoment moment;
    GlState state;
};

std::vector<Sample> samples;

void recordSample(Layer layer, LayerMoment moment) { samples.push_back({layer, moment, readGlState()}); }

// Every program GL was given, with whether the colour array was on at that
// moment and when the program was put away again: WebGL's emulation of the
// fixed pipeline refuses every shader draw while the colour array is on.
struct ProgramUse {
    GLuint program;
    bool colourArrayAtUse, colourArrayAtRelease;
};
std::vector<ProgramUse> programUses;
PFNGLUSEPROGRAMPROC realUseProgram = nullptr;

void APIENTRY recordingUseProgram(GLuint program) {
    const bool colourArray = glIsEnabled(GL_COLOR_ARRAY);
    if (program != 0) {
        programUses.push_back({program, colourArray, false});
    } else if (!programUses.empty()) {
        programUses.back().colourArrayAtRelease = colourArray;
    }
    realUseProgram(program);
}

// What the layers find and leave: texturing and blending on, no colour
// array, no fog, filled polygons; the client arrays on, back faces culled,
// no depth test.
GlState stateBetweenLayers() {
    GlState s{};
    s.texturing = s.blending = true;
    s.frontPolygonMode = GL_FILL;
    s.vertexArray = s.texCoordArray = s.culling = true;
    return s;
}

// What each layer draws with.
GlState stateInside(Layer layer) {
    GlState s = stateBetweenLayers();
    auto blend = [&](GLint source, GLint destination) {
        s.blendSource = source;
        s.blendDestination = destination;
    };
    switch (layer) {
    case Layer::Dust:
    case Layer::Background:
    case Layer::Picture:
        s.blending = false;  // opaque pictures and copies
        break;
    case Layer::Solid:
        s.texturing = false;
        s.colourArray = s.fog = true;
        blend(GL_SRC_COLOR, GL_SRC_ALPHA);
        break;
    case Layer::Slogan:
        blend(GL_SRC_COLOR, GL_SRC_ALPHA);
        break;
    case Layer::Star:
        s.texturing = false;
        blend(GL_ONE, GL_ONE);
        break;
    case Layer::RasterBars:
    case Layer::ConsoleFrame:
    case Layer::CrashBox:
        s.texturing = s.blending = false;  // opaque flat rectangles
        break;
    case Layer::ConsoleText:
    case Layer::CrashText:
    case Layer::Statistics:
        blend(GL_ONE, GL_ONE);
        break;
    }
    return s;
}

// One frame of every scene type, with the statistics overlay on, each with
// what GL reported before, inside and after every layer.
class FrameLayers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* error = "";
        ready = startFrameTestPipeline(&error);
        if (!ready) {
            reason = error;
            return;
        }
        showStatistics = true;
        realUseProgram = ext::glUseProgram;
        ext::glUseProgram = recordingUseProgram;
        warmUpPipeline();
        layerObserver = recordSample;
        for (int type = 0; type <= 13; ++type) {
            clock += 10.0;
            // Type 12 keeps the start time of type 11: the box is lit in
            // the first frames after a crash.
            if (type == 12) switchSceneAt(11, clock, 0.0);
            switchSceneAt(type, clock, 0.02);
            samples.clear();
            composeScene();
            runPostChain();
            frames[type] = samples;
        }
        layerObserver = nullptr;
        ext::glUseProgram = realUseProgram;
        showStatistics = false;
    }
    void SetUp() override {
        if (!ready) GTEST_SKIP() << "no GL context: " << reason;
    }

    static inline bool ready = false;
    static inline std::string reason;
    static inline double clock = 100.0;
    static inline std::map<int, std::vector<Sample>> frames;
};

TEST_F(FrameLayers, EachLayerDrawsWithItsStateAndLeavesTheStateBetweenLayers) {
    for (const auto& [type, frame] : frames) {
        ASSERT_FALSE(frame.empty()) << "scene type " << type;
        for (const Sample& s : frame) {
            const bool inside = s.moment == LayerMoment::During;
            const std::string want = describe(inside ? stateInside(s.layer) : stateBetweenLayers(), inside);
            EXPECT_EQ(describe(s.state, inside), want)
                << "scene type " << type << ", " << (inside ? "inside" : s.moment == LayerMoment::Before ? "before" : "after")
                << " the " << layerName(s.layer);
        }
    }
}

// The warm-up and a frame of every scene: backgrounds, target copies and
// the post-processing chain.
TEST_F(FrameLayers, NoShaderProgramDrawsWithTheColourArrayOn) {
    EXPECT_GT(programUses.size(), 16u * 14u);
    int colourArrayOn = 0;
    for (const ProgramUse& use : programUses) colourArrayOn += use.colourArrayAtUse || use.colourArrayAtRelease;
    EXPECT_EQ(colourArrayOn, 0);
}

TEST_F(FrameLayers, LayersRunInTheFrameOrder) {
    using enum Layer;
    // The layers each scene type switches on, in the order of a frame; the
    // statistics overlay is the last layer of every scene.
    const std::map<int, std::vector<Layer>> expected = {
        {0, {Dust, ConsoleFrame, ConsoleText, Statistics}},
        {1, {Dust, ConsoleFrame, ConsoleText, Statistics}},
        {2, {Dust, RasterBars, ConsoleFrame, ConsoleText, Statistics}},
        {3, {Dust, Background, Statistics}},
        {4, {Dust, Picture, Solid, Star, Statistics}},
        {5, {Dust, Background, Slogan, Star, Statistics}},
        {6, {Dust, Background, Star, Statistics}},
        {7, {Dust, Background, Star, Statistics}},
        {8, {Dust, Picture, Star, Statistics}},
        {9, {Dust, Slogan, Star, Statistics}},
        {10, {Dust, Picture, Slogan, Star, Statistics}},
        {11, {Dust, CrashBox, CrashText, Statistics}},
        {12, {Dust, CrashBox, CrashText, Statistics}},
        {13, {Dust, Background, Slogan, Statistics}},
    };
    for (const auto& [type, frame] : frames) {
        SCOPED_TRACE("scene type " + std::to_string(type));
        // Layers follow each other: before, inside, after, then the next.
        std::vector<std::string> order, want;
        ASSERT_EQ(frame.size() % 3, 0u);
        for (size_t i = 0; i < frame.size(); i += 3) {
            EXPECT_EQ(frame[i].moment, LayerMoment::Before);
            EXPECT_EQ(frame[i + 1].moment, LayerMoment::During);
            EXPECT_EQ(frame[i + 2].moment, LayerMoment::After);
            EXPECT_EQ(frame[i + 1].layer, frame[i].layer);
            EXPECT_EQ(frame[i + 2].layer, frame[i].layer);
            order.push_back(layerName(frame[i].layer));
        }
        for (Layer layer : expected.at(type)) want.push_back(layerName(layer));
        EXPECT_EQ(order, want);
    }
}

TEST_F(FrameLayers, SolidTurnsInTheTitleScenesBlueFog) {
    const std::vector<Sample>& frame = frames.at(static_cast<int>(SceneType::TitleSolid));
    int seen = 0;
    for (const Sample& s : frame) {
        if (s.layer != Layer::Solid || s.moment != LayerMoment::During) continue;
        ++seen;
        const float colour[4] = {0.0f, 0.2f, 0.4f, 1.0f};
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(s.state.fogColour[i], colour[i]) << "fog colour " << i;
        EXPECT_EQ(s.state.fogStart, 24.0f);
        EXPECT_EQ(s.state.fogEnd, 32.0f);
    }
    EXPECT_EQ(seen, 1);
}

// A polygon as GL received it in feedback mode: window coordinates (origin
// bottom left) and the colour of its first vertex.
struct FedPolygon {
    std::vector<float> x, y;
    float colour[4];
};

// Runs `draw` in feedback mode and returns the polygons GL would have drawn.
template <typename Draw>
std::vector<FedPolygon> feedBack(Draw draw) {
    static std::vector<GLfloat> buffer(1 << 18);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint count = glRenderMode(GL_RENDER);
    std::vector<FedPolygon> polygons;
    EXPECT_GE(count, 0) << "feedback buffer overflowed";
    constexpr int vertexSize = 7;  // x, y, z, r, g, b, a
    for (GLint i = 0; i < count;) {
        const GLint token = static_cast<GLint>(buffer[i++]);
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        const int vertices = static_cast<int>(buffer[i++]);
        FedPolygon p;
        for (int v = 0; v < vertices; ++v, i += vertexSize) {
            p.x.push_back(buffer[i]);
            p.y.push_back(buffer[i + 1]);
            if (v == 0)
                for (int c = 0; c < 4; ++c) p.colour[c] = buffer[i + 3 + c];
        }
        polygons.push_back(p);
    }
    return polygons;
}

bool isWhite(const FedPolygon& p) { return p.colour[0] == 1 && p.colour[1] == 1 && p.colour[2] == 1 && p.colour[3] == 1; }

TEST_F(FrameLayers, ConsoleGlyphsAreWhiteAndTheCursorIsDimmed) {
    setProjection(Projection::Pixels);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    // The banner's cursor block replaces the placeholder after its last line
    // break: row 3, column 1, centred at (56, 188) on a 16 x 32 quad.
    switchScene(SceneType::BootBanner);
    const SceneSettings& s = sceneSettings;
    std::vector<FedPolygon> polygons = feedBack([&] { drawConsoleText(s.currentText, s.consoleLeft); });
    ASSERT_FALSE(polygons.empty());
    int cursorParts = 0;
    for (const FedPolygon& p : polygons) {
        if (isWhite(p)) continue;
        ++cursorParts;
        // The console colour (0.21875, 0.1875, 0.25) raised by (64, 48, 48) / 256.
        const float cursor[4] = {64.21875f / 256, 48.1875f / 256, 48.25f / 256, 1.0f};
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(p.colour[c], cursor[c]) << "cursor colour " << c;
        for (size_t v = 0; v < p.x.size(); ++v) {
            EXPECT_NEAR(p.x[v], 56, 8.01) << "vertex " << v;
            EXPECT_NEAR(height - p.y[v], 188, 16.01) << "vertex " << v;
        }
    }
    EXPECT_GT(cursorParts, 0) << "no cursor block";
    // The red of the crash text is the atlas's; its glyphs are drawn white.
    switchScene(SceneType::Crash);
    polygons = feedBack([&] { drawCrashText(s.currentText, s.consoleLeft); });
    ASSERT_FALSE(polygons.empty());
    for (const FedPolygon& p : polygons) EXPECT_TRUE(isWhite(p));
}

}  // namespace

namespace {

// The star drawn alone into the cleared scene target, with the frame's
// smooth three-pixel lines.
template <typename Draw>
Pixels starPixels(float turn, Draw draw) {
    sceneTarget->bind();
    sceneTarget->clear(0.0f, 0.0f, 0.0f, 0.0f);
    setProjection(Projection::Pixels);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(3.0f);
    envelopeB.value = turn;
    draw();
    Pixels p = readBound();
    sceneTarget->unbind();
    return p;
}

class StarOutlinePixels : public ::testing::Test {
protected:
    void SetUp() override {
        const char* error = "";
        if (!startFrameTestPipeline(&error)) GTEST_SKIP() << "no GL context: " << error;
    }
    void TearDown() override { envelopeB = Envelope{}; }
};

// Bands over the front faces' edges add exactly the colours that the smooth
// three-pixel lines of the polygon mode added, corners and inner edges
// included, at turns that put the corners between pixels. (The lines leave
// their coverage in alpha, which nothing reads.)
TEST_F(StarOutlinePixels, BandsDrawTheColoursOfTheLinePolygonMode) {
    for (float turn : {0.0f, 0.03f, 0.125f, 0.2f, 0.37f, 0.5f, 0.61f, 0.9f}) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        const Pixels bands = starPixels(turn, [] { drawStar(StarOutline::Bands); });
        const Pixels polygonMode = starPixels(turn, [] { drawStar(StarOutline::PolygonMode); });
        int differing = 0, lit = 0;
        for (size_t i = 0; i < bands.rgba.size(); i += 4) {
            differing += std::memcmp(&bands.rgba[i], &polygonMode.rgba[i], 3) != 0;
            lit += bands.rgba[i] != 0;
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(lit, 500) << "the star was not drawn";
    }
}

}  // namespace
