/*
 * Gives shader tests a CPU-side float picture that samples like a GL_RGBA32F texture with nearest
 * filtering and repeat wrapping, a compile and link report, and a context opened once with colour
 * clamping turned off. It also caches one program per fragment id and runs a full-screen quad into
 * a float target, then reads the target back. openShaderTestContext must succeed first;
 * uploadTexture, floatTarget and runPass all assume that context is current.
 */
#include "tests/shader_test_support.h"

#include <cmath>
#include <map>
#include <random>

#include "app/window.h"
#include "gl/gpu_registry.h"
#include "gl/screen_helpers.h"
#include "platform/services.h"
#include "tests/gl_test_context.h"

// Four floats per texel, rows stored one after another from row 0, so a 2 x 1 picture holds 8
// floats; every texel then takes the fill colour.
FloatImage::FloatImage(int w, int h, Rgba fill) : width(w), height(h), rgba(size_t(w) * h * 4) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) set(x, y, fill);
}

Rgba FloatImage::at(int x, int y) const {
    // Texel (x, y) starts at float (y * width + x) * 4, so in a 4-wide picture (1, 2) starts at
    // 36; coordinates are not range-checked.
    const float* p = &rgba[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void FloatImage::set(int x, int y, Rgba value) {
    float* p = &rgba[(size_t(y) * width + x) * 4];
    for (int c = 0; c < 4; ++c) p[c] = value[c];
}

static int wrapTexel(double coordinate, int size) {
    // floor(coordinate * size) picks the texel the way GL_NEAREST does, and the double modulo
    // keeps negatives in range: -0.1 on size 4 gives floor(-0.4) = -1, then ((-1 % 4) + 4) % 4 =
    // 3, while 1.0 gives 4, which wraps to 0.
    const long long i = static_cast<long long>(std::floor(coordinate * size));
    return static_cast<int>(((i % size) + size) % size);
}

Rgba FloatImage::sample(double s, double t) const { return at(wrapTexel(s, width), wrapTexel(t, height)); }

FloatImage randomImage(int w, int h, unsigned seed, float lo, float hi) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(lo, hi);
    FloatImage image(w, h);
    // Every channel, alpha included, is drawn from one generator in storage order, so the same
    // seed, size and range repeat the picture exactly.
    for (float& v : image.rgba) v = value(generator);
    return image;
}

static std::string shaderLog(GLuint shader) {
    // The zeroed buffer gives an empty string when the driver writes no log; longer logs are cut
    // to fit 4096 bytes.
    char text[4096] = {};
    ext::glGetShaderInfoLog(shader, sizeof text, nullptr, text);
    return text;
}

BuildReport buildReport(const ShaderProgram* program) {
    BuildReport report;
    GLint status = 0;
    ext::glGetShaderiv(program->vertexShader, GL_COMPILE_STATUS, &status);
    report.vertexCompiled = status == GL_TRUE;
    ext::glGetShaderiv(program->fragmentShader, GL_COMPILE_STATUS, &status);
    report.fragmentCompiled = status == GL_TRUE;
    ext::glGetProgramiv(program->program, GL_LINK_STATUS, &status);
    report.linked = status == GL_TRUE;
    char linkLog[4096] = {};
    ext::glGetProgramInfoLog(program->program, sizeof linkLog, nullptr, linkLog);
    // Only non-empty logs are added, each as one line tagged vertex, fragment or link, so logs
    // stays empty when the driver said nothing.
    for (auto [what, text] : {std::pair<const char*, std::string>{"vertex", shaderLog(program->vertexShader)},
                              {"fragment", shaderLog(program->fragmentShader)},
                              {"link", linkLog}})
        if (!text.empty()) report.logs += std::string(what) + ": " + text + "\n";
    return report;
}

bool openShaderTestContext(std::string& error) {
    static bool opened = false;
    // Later calls return at once and set neither the error text nor any GL state again.
    if (opened) return true;
    if (!openGlTestContext(64, 48)) {
        error = glTestContextError();
        return false;
    }
    // Fragment colours must reach float targets unclamped, and read-back
    // must not clamp either.
    using ClampColor = void (*)(GLenum, GLenum);
    // The ARB name is tried first and the core name second; if neither resolves, the context is
    // refused rather than left with clamped colours.
    auto clampColor = reinterpret_cast<ClampColor>(glProcLookup("glClampColorARB"));
    if (!clampColor) clampColor = reinterpret_cast<ClampColor>(glProcLookup("glClampColor"));
    if (!clampColor) {
        error = "glClampColor is missing";
        return false;
    }
    clampColor(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_FALSE);
    clampColor(GL_CLAMP_READ_COLOR_ARB, GL_FALSE);
    clampColor(GL_CLAMP_VERTEX_COLOR_ARB, GL_FALSE);
    // The fixed state of the pipeline start-up that the passes rely on.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Set only after every step has succeeded, so a failed attempt is tried again in full on the
    // next call.
    opened = true;
    return true;
}

ShaderProgram* programFor(int fragmentId) {
    static std::map<int, ShaderProgram*> programs;
    // The reference into the map lets a first lookup insert a null pointer and store the new
    // program in place; a null result from createProgram stays null and is retried on the next
    // call.
    ShaderProgram*& program = programs[fragmentId];
    if (!program) program = gpuRegistry.createProgram(316, fragmentId);
    return program;
}

GLuint uploadTexture(const FloatImage& image) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // The texture is bound on unit 0, which replaces whatever 2D texture that unit held.
    ext::glActiveTextureARB(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Rows are uploaded in storage order, so row 0 of the picture lies at t near 0, which matches
    // FloatImage::sample.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, image.width, image.height, 0, GL_RGBA, GL_FLOAT,
                 image.rgba.data());
    return texture;
}

RenderTarget* floatTarget(int w, int h) {
    return gpuRegistry.createRenderTarget(w, h, GL_RGBA32F_ARB, -1, GL_REPEAT, GL_NEAREST);
}

FloatImage runPass(ShaderProgram* program, RenderTarget* target, const std::function<void()>& setUniforms) {
    setProjection(Projection::Pixels);
    selectQuadArrays();
    target->bind();
    target->clear(0.25f, 0.5f, 0.75f, 0.125f);  // a colour no pass under test leaves by chance
    program->use();
    setUniforms();
    drawQuad();
    program->unuse();
    FloatImage result(target->width, target->height);
    // Read-back rows are packed tightly, matching FloatImage's layout with no padding between
    // rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads the whole target into a fresh picture of its size while its framebuffer is still
    // bound, before unbind.
    glReadPixels(0, 0, target->width, target->height, GL_RGBA, GL_FLOAT, result.rgba.data());
    target->unbind();
    // Unit 0 is made active again, whatever unit setUniforms selected, so later calls start from
    // the same unit.
    ext::glActiveTextureARB(GL_TEXTURE0);
    return result;
}
