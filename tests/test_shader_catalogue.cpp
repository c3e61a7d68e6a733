// Every shader text compiles and links on the driver without a word in its
// logs, declares exactly the uniforms its program looks up (names and types),
// and exposes each one it reads.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "gl/asset_store.h"
#include "gl/gpu_registry.h"
#include "tests/shader_test_support.h"

namespace {

// One uniform as its declaration spells it. mayBeUnused marks one the shader declares but does not
// read, which the driver may drop and report at location -1.
struct Uniform {
    const char* type;
    const char* name;
    bool mayBeUnused;  // declared for the caller's sake but never read by the text
};

// One program under test. The name labels the instantiation, fragmentId is the id handed to
// loadShaderText and programFor, and uniforms is the complete declared set.
struct ProgramCase {
    const char* name;
    int fragmentId;
    std::vector<Uniform> uniforms;
};

// Lets GoogleTest print a case by its name instead of dumping its bytes.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

// The four background programs share these uniforms. Only a program listed with readsSync true
// must read sync, and none must read beat.
const std::vector<Uniform> backgroundUniforms(bool readsSync) {
    return {{"vec2", "resolution", false},
            {"float", "time", false},
            {"float", "sync", !readsSync},
            {"float", "beat", true}};
}

// Each entry becomes one instantiation of every parameterised test. The names also become the
// test-name suffixes, so they must stay unique and made of letters and digits.
const std::vector<ProgramCase> programCases = {
    {"copy", 332, {{"sampler2D", "texture", false}}},
    {"blurH", 317, {{"sampler2D", "texture", false}, {"vec2", "radius", false}}},
    {"blurV", 318, {{"sampler2D", "texture", false}, {"vec2", "radius", false}}},
    {"glow", 341, {{"sampler2D", "source", false}, {"sampler2D", "glow", false}, {"vec2", "mix", false}}},
    {"copper", 349, {{"sampler2D", "texture", false}, {"vec4", "copper", false}, {"float", "time", false}}},
    {"feedback", 361,
     {{"sampler2D", "source", false}, {"sampler2D", "previous", false}, {"vec2", "mix", false}}},
    {"filter", 360,
     {{"sampler2D", "texture", false},
      {"vec3", "filter", false},
      {"vec4", "color", false},
      {"float", "flash", false}}},
    {"tv", 356,
     {{"sampler2D", "texture", false},
      {"vec2", "offset", false},
      {"float", "noise", false},
      {"vec3", "retrace", false},
      {"float", "time", false}}},
    {"crt", 320,
     {{"sampler2D", "texture", false},
      {"sampler2D", "tex_dust", false},
      {"vec2", "resolution", false},
      {"vec2", "ratio", false},
      {"vec2", "deform", false},
      {"vec4", "ghost1", false},
      {"vec4", "ghost2", false},
      {"vec3", "gradient", false},
      {"vec3", "gradient_color", false},
      {"vec3", "dust", false},
      {"float", "vignetting", false},
      {"float", "aberration", false},
      {"vec4", "moire", false},
      {"vec4", "scanline", false},
      {"vec3", "corner", false},
      {"float", "time", true},
      {"float", "sync", true},
      {"float", "beat", false}}},
    {"mirror", 357, {{"sampler2D", "texture", false}, {"vec4", "mirror", false}}},
    {"radial", 359, {{"sampler2D", "texture", false}, {"vec4", "radial", false}}},
    {"terrain", 362, backgroundUniforms(true)},
    {"sphereLattice", 369, backgroundUniforms(false)},
    {"fractal", 372, backgroundUniforms(false)},
    {"barLattice", 377, backgroundUniforms(false)},
};

// The text comes back in a new[] buffer that this function copies and releases, so callers only
// ever hold a std::string.
std::string shaderText(int id) {
    char* text = loadShaderText(id);
    std::string copy = text;
    delete[] text;
    return copy;
}

class ShaderCatalogue : public testing::TestWithParam<ProgramCase> {
protected:
    void SetUp() override {
        std::string error;
        // Without a GL context the tests are skipped rather than failed.
        if (!openShaderTestContext(error)) GTEST_SKIP() << "no GL context: " << error;
    }
};

TEST_P(ShaderCatalogue, CompilesAndLinksWithEmptyLogs) {
    const ProgramCase& c = GetParam();
    const BuildReport report = buildReport(programFor(c.fragmentId));
    EXPECT_TRUE(report.vertexCompiled) << report.logs;
    EXPECT_TRUE(report.fragmentCompiled) << report.logs;
    EXPECT_TRUE(report.linked) << report.logs;
    // Empty logs are required, so a warning alone fails the case.
    EXPECT_EQ(report.logs, "");
}

TEST_P(ShaderCatalogue, DeclaresExactlyTheLookedUpUniforms) {
    const ProgramCase& c = GetParam();
    const std::string text = shaderText(c.fragmentId);
    std::set<std::string> declared;
    // Only plain declarations of the form "uniform type name;" are counted. A declaration with a
    // qualifier, an array size or several names would not match and would show up as missing.
    const std::regex declaration(R"(\buniform\s+(\w+)\s+(\w+)\s*;)");
    for (auto m = std::sregex_iterator(text.begin(), text.end(), declaration); m != std::sregex_iterator(); ++m)
        declared.insert((*m)[1].str() + " " + (*m)[2].str());
    std::set<std::string> expected;
    for (const Uniform& u : c.uniforms) expected.insert(std::string(u.type) + " " + u.name);
    // Comparing sets catches an extra uniform, a missing one and a wrong type alike.
    EXPECT_EQ(declared, expected);
}

TEST_P(ShaderCatalogue, EveryUniformItReadsHasALocation) {
    const ProgramCase& c = GetParam();
    const ShaderProgram* program = programFor(c.fragmentId);
    for (const Uniform& u : c.uniforms) {
        // Unread uniforms may have no location, so only those the text reads are checked.
        if (u.mayBeUnused) continue;
        EXPECT_NE(program->uniformLocation(u.name), -1) << u.name;
    }
}

// The name generator reuses each case's name, so a failure names the program it belongs to.
INSTANTIATE_TEST_SUITE_P(AllPrograms, ShaderCatalogue, testing::ValuesIn(programCases),
                         [](const testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

TEST(ShaderTexts, ArePlainAsciiWithoutVersionLine) {
    // Besides the fragment ids of the table, this covers 316, the vertex text checked in the next
    // test.
    for (int id : {316, 317, 318, 320, 332, 341, 349, 356, 357, 359, 360, 361, 362, 369, 372, 377}) {
        const std::string text = shaderText(id);
        ASSERT_FALSE(text.empty()) << id;
        EXPECT_EQ(text.find("#version"), std::string::npos) << id;
        for (unsigned char ch : text) {
            // Line breaks and tabs are allowed; every other byte must be printable ASCII, 32 to
            // 126.
            if (ch == '\n' || ch == '\r' || ch == '\t') continue;
            EXPECT_TRUE(ch >= 32 && ch < 127) << id << " has byte " << int(ch);
        }
    }
}

TEST(ShaderTexts, VertexStageWritesTheQuadUnchanged) {
    const std::string text = shaderText(316);
    // Whitespace around the assignment may vary, but the position and the texture coordinate must
    // be copied as they come.
    const std::regex position(R"(gl_Position\s*=\s*gl_Vertex\s*;)");
    const std::regex texCoord(R"(gl_TexCoord\[0\]\s*=\s*gl_MultiTexCoord0\s*;)");
    EXPECT_TRUE(std::regex_search(text, position));
    EXPECT_TRUE(std::regex_search(text, texCoord));
}

}  // namespace
