// Helpers for tests that run the shader texts on the real driver: float
// textures and targets (8-bit ones would round away the faults worth
// catching), a nearest-sampling model of a texture, one-pass drawing and
// read-back.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "gl/gl_api.h"

class ShaderProgram;
class RenderTarget;

using Rgba = std::array<float, 4>;

// An RGBA float picture, row 0 at the bottom as GL stores it.
struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;

    FloatImage() = default;
    FloatImage(int w, int h, Rgba fill = {0, 0, 0, 0});

    Rgba at(int x, int y) const;
    void set(int x, int y, Rgba value);
    // GL_NEAREST with GL_REPEAT at texture position (s, t).
    Rgba sample(double s, double t) const;
};

// Random channels in [lo, hi), deterministic for a seed.
FloatImage randomImage(int w, int h, unsigned seed, float lo = 0.0f, float hi = 1.0f);

// Compile and link status of a program, with the driver's logs when either
// failed or said anything.
struct BuildReport {
    bool vertexCompiled = false;
    bool fragmentCompiled = false;
    bool linked = false;
    std::string logs;
};
BuildReport buildReport(const ShaderProgram* program);

// The driver context for shader tests: opens the test context, turns colour
// clamping off so float targets keep values outside [0, 1], and gives one
// program per fragment asset.
bool openShaderTestContext(std::string& error);
ShaderProgram* programFor(int fragmentId);

// A GL_RGBA32F texture with the render targets' sampling: nearest, repeat.
GLuint uploadTexture(const FloatImage& image);
// A GL_RGBA32F render target without depth buffer.
RenderTarget* floatTarget(int w, int h);

// Runs one pass the way the chain does: viewport of the whole screen
// (screenWidth x screenHeight), quad arrays, program in use, setUniforms()
// for samplers and values, the quad into target; then reads the target back.
FloatImage runPass(ShaderProgram* program, RenderTarget* target, const std::function<void()>& setUniforms);

// Pixel centre in texture coordinates.
inline double centre(int i, int size) { return (i + 0.5) / size; }
