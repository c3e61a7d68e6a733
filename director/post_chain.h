// The post-processing chain that turns the composed scene into the final
// picture, and the full-screen pass helper that every shader pass of the
// frame (backgrounds included) goes through.
#pragma once
#include "gl/gl_api.h"
#include "gl/uniform.h"

class ShaderProgram;
class RenderTarget;

// What one full-screen draw handed to GL: the program, the destination,
// and every sampler and uniform value as the setters passed them to GL
// (by location, in call order). Uniforms at location -1 reach GL with
// nothing and are not listed.
struct PassRecord {
    struct Source {
        GLint location;
        GLuint texture;  // bound on `unit`, where the sampler now points
        int unit;
    };
    struct Value {
        GLint location;
        int count;  // 1 to 4 floats
        float values[4];
    };
    static constexpr int maxSources = 2;
    static constexpr int maxUniforms = 16;

    const ShaderProgram* program = nullptr;
    const RenderTarget* destination = nullptr;  // null: the window
    int sourceCount = 0;
    Source sources[maxSources];
    int uniformCount = 0;
    Value uniforms[maxUniforms];
};

// A fixed list of passes; the frame appends to it while `passRecorder`
// points at it. Passes beyond the capacity are counted but not kept.
struct PassRecorder {
    static constexpr int capacity = 32;
    int count = 0;
    PassRecord passes[capacity];

    void clear() { count = 0; }
};

// Null in the show: nothing is recorded and nothing allocated. While it is
// set, each pass listens to the uniform setters (uniformListener) from its
// start to its draw.
extern PassRecorder* passRecorder;

// One full-screen draw of `program` into `destination` (null: the window,
// which is then neither bound nor unbound): binds the destination and the
// program on construction; draw() draws the quad, releases the program and
// unbinds the destination. Sources are given unit 0 first, then unit 1.
class ShaderPass {
public:
    ShaderPass(const ShaderProgram* program, const RenderTarget* destination);
    ShaderPass& source(const Uniform& sampler, const RenderTarget* target, int unit);
    ShaderPass& set(const Uniform& uniform, float x);
    ShaderPass& set(const Uniform& uniform, float x, float y);
    ShaderPass& set(const Uniform& uniform, float x, float y, float z);
    ShaderPass& set(const Uniform& uniform, float x, float y, float z, float w);
    void draw();

private:
    const ShaderProgram* program_;
    const RenderTarget* destination_;
};

// Copies `from` into the framebuffer that is bound now, which is
// `current` (null: the window); binds and unbinds nothing.
void copyToCurrent(const RenderTarget* from, const RenderTarget* current);

// Binds `into`, copies `from` into it, unbinds it.
void copyTarget(const RenderTarget* from, const RenderTarget* into);

// Unbinds sceneTarget, runs every pass from the scene to the final picture
// and copies that to the window (21 full-screen draws, 23 with copper).
void runPostChain();
