// The owner of every shader program and render target: two intrusive lists,
// newest at the head, released head first.
#pragma once
#include <cstdint>

#include "gl/asset_ids.h"
#include "gl/gl_api.h"
#include "gl/uniform.h"

class ShaderProgram {
public:
    ShaderProgram* prev = nullptr;  // toward the head of the list
    ShaderProgram* next = nullptr;  // toward the oldest
    GLuint vertexShader = 0;
    GLuint fragmentShader = 0;
    GLuint program = 0;

    void use() const;
    void unuse() const;  // back to the fixed-function pipeline, whichever program was current
    GLint uniformLocation(const char* name) const;
    void lookUp(Uniform& uniform) const { uniform.location = uniformLocation(uniform.name); }

    // A location of -1 is an absent uniform: the setters then do nothing.
    void setUniform1f(GLint location, float x) const;
    void setUniform2f(GLint location, float x, float y) const;
    void setUniform3f(GLint location, float x, float y, float z) const;
    void setUniform4f(GLint location, float x, float y, float z, float w) const;
    // Selects the unit, binds the texture on it and points the sampler at it;
    // the unit stays selected. Does nothing at all for location -1.
    void bindTexture(GLint location, GLuint texture, int unit) const;
};

constexpr GLuint noDepthBuffer = static_cast<GLuint>(-1);

class RenderTarget {
public:
    RenderTarget* prev = nullptr;
    RenderTarget* next = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    GLuint framebuffer = 0;
    GLuint colorTexture = 0;
    GLuint depthRenderbuffer = noDepthBuffer;

    void bind() const;    // draw and read framebuffer; the viewport stays as it is
    void unbind() const;  // back to the window's framebuffer
    void clear(float r, float g, float b, float a) const;  // whatever framebuffer is current
    GLuint texture() const { return colorTexture; }
};

class GpuRegistry {
public:
    ShaderProgram* programs = nullptr;  // newest
    RenderTarget* targets = nullptr;    // newest

    ~GpuRegistry();

    void bindGlEntryPoints();
    ShaderProgram* createProgram(int vertexId, int fragmentId);
    ShaderProgram* createProgram(ShaderId vertex, ShaderId fragment) {
        return createProgram(assetNumber(vertex), assetNumber(fragment));
    }
    void removeProgram(ShaderProgram* p);
    RenderTarget* createRenderTarget(int width, int height, GLint internalFormat, GLint depthFormat,
                                     GLint wrap, GLint filter);
    RenderTarget* createRenderTarget(int width, int height, GLint internalFormat, GLint wrap, GLint filter);
    void removeRenderTarget(RenderTarget* t);

    // Deletes the GL objects of every program (newest first) and then of every
    // target (newest first) while the context is still current; the host
    // objects stay listed and are freed at process exit.
    void releaseGpuObjects();
};

extern GpuRegistry gpuRegistry;
