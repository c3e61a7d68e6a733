// A uniform of a shader program: its name in the GLSL text kept together
// with the location that the linked program gave that name, so that a value
// can only go to the location looked up for its own name.
#pragma once
#include "gl/gl_api.h"

struct Uniform {
    const char* name;
    GLint location = -1;  // -1: the program has no active uniform of that name
};

// One call that a ShaderProgram setter made on GL, with the arguments GL
// received: `count` floats for glUniform1f to glUniform4f, or, for a sampler
// (count 0), `texture` bound on `unit` and the uniform set to `unit`.
struct UniformCall {
    GLint location;
    int count;
    float values[4];
    GLuint texture;
    int unit;
};

// Told of every such call, for tests and tools that follow the frame; null
// in the show. Setters given location -1 call nothing and tell nothing.
using UniformListener = void (*)(const UniformCall&);
extern UniformListener uniformListener;
