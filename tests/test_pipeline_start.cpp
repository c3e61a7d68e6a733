// Pipeline start-up on a real Mesa context of odd size (1023 x 767): fixed
// state, the nine render targets, the fifteen programs with their uniform
// locations, and the five picture textures. A binary of its own, since the
// pipeline's state is program-wide and made once.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <utility>
#include <string>
#include <tuple>
#include <vector>

#include "director/show_start.h"
#include "effects/solid_mesh.h"
#include "gl/asset_store.h"
#include "gl/gpu_registry.h"
#include "gl/pipeline.h"
#include "gl/texture_loader.h"
#include "gl_test_context.h"
#include "platform/services.h"
#include "test_platform.h"

namespace {

// Full-size targets must match this size exactly, and the background target must be half of it
// with the remainder dropped: 1023 / 2 gives 511 and 767 / 2 gives 383, the sizes checked in
// NineTargetsNewestFirstWithTheBackgroundAtHalfSize.
constexpr int W = 1023, H = 767;

// Filled only while start-up runs: boxes counts message boxes shown, and asked holds every
// entry-point name requested through the lookup seam, in request order and with repeats.
int boxes = 0;
std::vector<std::string> asked;

// Stands in for the message-box seam so a box counts rather than appearing; the first test expects
// none.
bool countBox(const char*, const char*, MessageBoxKind) {
    ++boxes;
    return true;
}

// Every uniform name the start-up looks up, with its program, in order.
std::vector<std::pair<GLuint, std::string>> uniformLookups;
// The library's own glGetUniformLocationARB, caught by recordingLookup; after start-up it is
// written back into the bound entry point, so the tests' own location queries go straight to GL
// and add nothing to uniformLookups.
PFNGLGETUNIFORMLOCATIONARBPROC realUniformLocation = nullptr;

// Logs each (program, name) pair before forwarding, so
// FifteenProgramsNewestFirstEachLinkedWithItsUniforms can compare the exact order of start-up
// lookups; APIENTRY keeps the calling convention of the GL pointer type it replaces.
GLint APIENTRY recordingUniformLocation(GLhandleARB program, const GLcharARB* name) {
    uniformLookups.emplace_back(program, name);
    return realUniformLocation(program, name);
}

// Passes every name to the platform unchanged except glGetUniformLocationARB, whose real address
// is kept and replaced by the recording wrapper.
void* recordingLookup(const char* name) {
    asked.push_back(name);
    void* found = platformGlLookup(name);
    if (std::string(name) != "glGetUniformLocationARB") return found;
    realUniformLocation = reinterpret_cast<PFNGLGETUNIFORMLOCATIONARBPROC>(found);
    return reinterpret_cast<void*>(recordingUniformLocation);
}

// Start-up runs once for the whole suite because the pipeline's state is program-wide; every test
// then inspects the same targets, programs and textures.
class Pipeline : public testing::Test {
protected:
    // If the context cannot be made, started stays false and each test fails in SetUp with the
    // context error instead of touching GL.
    static void SetUpTestSuite() {
        if (!openGlTestContext(W, H)) return;
        showMessageBox = countBox;
        // The seams are swapped only around startPipeline and restored right after, so the
        // recording covers start-up alone.
        glProcLookup = recordingLookup;
        started = startPipeline();
        glProcLookup = platformGlLookup;
        // Start-up bound the recording wrapper here; without putting the real function back, the
        // checks at the end of the uniform test would append to uniformLookups and it could no
        // longer equal the expected order.
        ext::glGetUniformLocationARB = realUniformLocation;
        showMessageBox = platformMessageBox;
    }
    void SetUp() override { ASSERT_TRUE(started) << glTestContextError(); }
    // Inline static, so no separate definition is needed and the flag outlives the per-test
    // fixture objects.
    static inline bool started = false;
};

GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Reads level 0 of whatever texture is bound to GL_TEXTURE_2D, so callers bind the texture first;
// texParameter below has the same precondition.
GLint texLevel(GLenum name) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    return value;
}

GLint texParameter(GLenum name) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// The count of 41 makes an entry point looked up twice, or one added or dropped, fail here;
// glCreateShader coming first is the lookup whose failure stops start-up in the failure test.
TEST_F(Pipeline, StartsWithTheFixedStateAndBindsEachEntryPointOnce) {
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(asked.size(), 41u);
    EXPECT_EQ(asked.front(), "glCreateShader");
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(integer(GL_FRONT_FACE), GL_CCW);
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EXPECT_EQ(integer(GL_FOG_MODE), GL_LINEAR);
    EXPECT_EQ(integer(GL_FOG_HINT), GL_NICEST);
    EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_TRUE);
    GLfloat value = 0;
    glGetFloatv(GL_FOG_DENSITY, &value);
    EXPECT_EQ(value, 1.0f);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &value);
    EXPECT_EQ(value, 1.0f);
}

// The registry links each new target at the head, so walking it gives creation order reversed,
// with sceneTarget created first and found last.
TEST_F(Pipeline, NineTargetsNewestFirstWithTheBackgroundAtHalfSize) {
    RenderTarget* const newestFirst[] = {feedbackTarget, passTarget,  blurTargetB, blurTargetA, backgroundTarget,
                                         dustTarget,     glowTarget,  crtTarget,   sceneTarget};
    const RenderTarget* t = gpuRegistry.targets;
    for (RenderTarget* expected : newestFirst) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t, expected);
        const bool half = t == backgroundTarget;
        EXPECT_EQ(t->width, half ? 511 : W);
        EXPECT_EQ(t->height, half ? 383 : H);
        EXPECT_NE(t->depthRenderbuffer, noDepthBuffer);
        // Binding the target's colour texture lets texLevel and texParameter read its size,
        // format, wrap and filter.
        glBindTexture(GL_TEXTURE_2D, t->texture());
        EXPECT_EQ(texLevel(GL_TEXTURE_WIDTH), t->width);
        EXPECT_EQ(texLevel(GL_TEXTURE_HEIGHT), t->height);
        EXPECT_EQ(texLevel(GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
        EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(texParameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
        // The status query asks about the framebuffer currently bound, so the target is bound
        // first and unbound again to leave the window's framebuffer current for the next
        // iteration.
        t->bind();
        EXPECT_EQ(ext::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
        t->unbind();
        t = t->next;
    }
    EXPECT_EQ(t, nullptr) << "more than nine targets";
}

// The text a shader object was compiled from, as GL keeps it.
std::string shaderSource(GLuint shader) {
    // Fetched through the platform rather than a bound entry point, so reading the source does not
    // depend on what start-up bound; the 64 KiB buffer caps the text read, and length excludes the
    // terminator.
    const auto getShaderSource = reinterpret_cast<PFNGLGETSHADERSOURCEPROC>(platformGlLookup("glGetShaderSource"));
    std::vector<char> text(1 << 16);
    GLsizei length = 0;
    getShaderSource(shader, static_cast<GLsizei>(text.size()), &length, text.data());
    return std::string(text.data(), static_cast<size_t>(length));
}

// loadShaderText hands back an array allocated with new[], so the text is copied before the buffer
// is released with delete[].
std::string assetText(int id) {
    char* text = loadShaderText(id);
    std::string copy = text;
    delete[] text;
    return copy;
}

// All fifteen programs use asset 316 as vertex text and their own asset as fragment text;
// comparing against what GL holds catches a program built from a neighbour's text.
TEST_F(Pipeline, EachProgramIsCompiledFromItsOwnTexts) {
    const std::pair<const ShaderProgram*, int> fragments[] = {
        {copyProgram.program, 332},          {blurHProgram.program, 317},   {blurVProgram.program, 318},
        {glowProgram.program, 341},          {copperProgram.program, 349},  {feedbackProgram.program, 361},
        {filterProgram.program, 360},        {tvProgram.program, 356},      {crtProgram.program, 320},
        {mirrorProgram.program, 357},        {radialProgram.program, 359},  {terrainProgram.program, 362},
        {sphereLatticeProgram.program, 369}, {fractalProgram.program, 372}, {barLatticeProgram.program, 377},
    };
    const std::string passThrough = assetText(316);
    for (const auto& [program, id] : fragments) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(shaderSource(program->vertexShader) == passThrough) << "vertex stage not asset 316";
        EXPECT_TRUE(shaderSource(program->fragmentShader) == assetText(id)) << "fragment stage not asset " << id;
    }
}

// Programs are also linked newest at the head, so this list is creation order reversed; collecting
// vertex shader handles shows each program compiled its own vertex object even though all share
// one source.
TEST_F(Pipeline, FifteenProgramsNewestFirstEachLinkedWithItsUniforms) {
    const ShaderProgram* const newestFirst[] = {
        barLatticeProgram.program, fractalProgram.program, sphereLatticeProgram.program, terrainProgram.program,
        radialProgram.program,     mirrorProgram.program,  crtProgram.program,           tvProgram.program,
        filterProgram.program,     feedbackProgram.program, copperProgram.program,       glowProgram.program,
        blurVProgram.program,      blurHProgram.program,   copyProgram.program};
    std::set<GLuint> vertexShaders;
    const ShaderProgram* p = gpuRegistry.programs;
    for (const ShaderProgram* expected : newestFirst) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p, expected);
        vertexShaders.insert(p->vertexShader);
        GLint linked = 0;
        ext::glGetProgramiv(p->program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << "program " << p->program;
        p = p->next;
    }
    EXPECT_EQ(p, nullptr) << "more than fifteen programs";
    EXPECT_EQ(vertexShaders.size(), 15u) << "one vertex shader object per program";

    // Each record's uniforms in creation order: its names are exactly the
    // uniforms its fragment text declares (so a misspelt name, which GL
    // would answer with -1 like an unused one, is caught), every cached
    // location is the one GL gives that name, and start-up looked each name
    // up once, program by program, each program's in its record's order.
    int walked = 0;
    std::vector<std::pair<GLuint, std::string>> lookupOrder;
    // Captures the name in a single declaration such as "uniform sampler2D texture;"; several
    // names in one declaration or array declarations do not match this pattern.
    const std::regex declaration(R"(\buniform\s+\w+\s+(\w+)\s*;)");
    // Generic because each program record has its own type; walk needs only its program pointer
    // and its uniforms() list.
    auto walk = [&](auto& record) {
        const GLuint program = record.program->program;
        const std::string text = shaderSource(record.program->fragmentShader);
        std::set<std::string> declared, named;
        for (auto m = std::sregex_iterator(text.begin(), text.end(), declaration); m != std::sregex_iterator(); ++m)
            declared.insert((*m)[1].str());
        for (const Uniform* u : record.uniforms()) named.insert(u->name);
        EXPECT_EQ(named, declared) << "program " << program;
        for (const Uniform* u : record.uniforms()) {
            // Now answered by the real function, since the recording wrapper was removed after
            // start-up.
            EXPECT_EQ(u->location, ext::glGetUniformLocationARB(program, u->name)) << u->name;
            lookupOrder.emplace_back(program, u->name);
            ++walked;
        }
    };
    // std::tie gives a tuple of references and the comma fold calls walk on each in the listed
    // order, the creation order, so lookupOrder is built in the same sequence start-up should have
    // used.
    std::apply([&](auto&... records) { (walk(records), ...); },
               std::tie(copyProgram, blurHProgram, blurVProgram, glowProgram, copperProgram, feedbackProgram,
                        filterProgram, tvProgram, crtProgram, mirrorProgram, radialProgram, terrainProgram,
                        sphereLatticeProgram, fractalProgram, barLatticeProgram));
    // Sum of the uniforms over all fifteen records.
    EXPECT_EQ(walked, 61) << "a uniform gone from its record";
    // Comparing the whole sequence fails on a name looked up twice, one looked up but not cached,
    // or a different order.
    EXPECT_EQ(uniformLookups, lookupOrder);
    // The copy pass has one sampler and always uses it.
    EXPECT_NE(copyProgram.texture.location, -1);
}

// The title scene's solid: cube half-edge 1, apexes at 1.625, grey and
// dark red outside, greys from colour 1 inside, alpha 0.625 throughout.
TEST_F(Pipeline, BuildsTheTitleSolid) {
    // Positions hold three floats per vertex and colours four; the lambdas copy one vertex into a
    // vector so a mismatch prints every component.
    auto position = [](int v) {
        const float* p = solidMesh.positions + 3 * v;
        return std::vector<float>(p, p + 3);
    };
    auto colour = [](int v) {
        const float* c = solidMesh.colours + 4 * v;
        return std::vector<float>(c, c + 4);
    };
    EXPECT_EQ(position(0), (std::vector<float>{-1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(position(2), (std::vector<float>{0.0f, 0.0f, 1.625f}));
    EXPECT_EQ(colour(0), (std::vector<float>{0.625f, 0.625f, 0.625f, 0.625f}));
    EXPECT_EQ(colour(3 * 12), (std::vector<float>{0.46875f, 0.46875f, 0.46875f, 0.625f}));
    EXPECT_EQ(colour(3 * 24), (std::vector<float>{0.625f, 0.625f, 0.625f, 0.625f}));
    EXPECT_EQ(colour(solidVertexCount - 1), (std::vector<float>{0.625f, 0.0f, 0.0f, 0.625f}));
}

// Each present picture is checked for size, filters and wrap, then decoded again and compared byte
// for byte with texture level 0.
TEST_F(Pipeline, FivePictureTexturesAtTheirOwnSizes) {
    struct Picture {
        int id;
        const GLuint* texture;
        int width, height;
        GLint minFilter;
    };
    const Picture pictures[] = {
        {376, &fontTexture, 256, 256, GL_NEAREST},
        {375, &dustTexture, 1024, 768, GL_LINEAR_MIPMAP_LINEAR},
        {381, &logoTexture, 512, 512, GL_LINEAR_MIPMAP_LINEAR},
        {373, &titleTexture, 640, 480, GL_LINEAR_MIPMAP_LINEAR},
        {379, &emblemTexture, 512, 512, GL_LINEAR_MIPMAP_LINEAR},
    };
    std::string missing;
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.id);
        AssetBlob blob;
        // A picture absent from the asset store must leave its texture at 0; it is noted and the
        // loop goes on so the pictures present are still checked.
        if (!findAsset("GFX", p.id, blob)) {
            EXPECT_EQ(*p.texture, 0u) << "a missing picture gives texture 0";
            missing += " " + std::to_string(p.id);
            continue;
        }
        ASSERT_NE(*p.texture, 0u);
        glBindTexture(GL_TEXTURE_2D, *p.texture);
        EXPECT_EQ(texLevel(GL_TEXTURE_WIDTH), p.width);
        EXPECT_EQ(texLevel(GL_TEXTURE_HEIGHT), p.height);
        EXPECT_EQ(texParameter(GL_TEXTURE_MIN_FILTER), p.minFilter);
        EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_S), GL_CLAMP);
        // The texture holds this picture, not another of the same size.
        int width = 0, height = 0;
        unsigned char* pixels = decodePicture(p.id, width, height);
        ASSERT_NE(pixels, nullptr);
        // Sized from the decoder's own width and height at four bytes per RGBA pixel, e.g. 640 x
        // 480 x 4 = 1,228,800 bytes; glGetTexImage writes level 0 in that same layout.
        std::vector<unsigned char> held(static_cast<size_t>(width) * height * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, held.data());
        EXPECT_EQ(std::memcmp(held.data(), pixels, held.size()), 0);
        freePicture(pixels);
    }
    // Skipping only after the loop keeps failures from the pictures present in the report.
    if (!missing.empty()) GTEST_SKIP() << "pictures not yet in assets/:" << missing;
}

}  // namespace
