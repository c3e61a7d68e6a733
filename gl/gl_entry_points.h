// The GL 2.0, framebuffer-object and multitexture entry points that are
// looked up at run time, written once and expanded where needed (the
// declarations, the definitions and the lookup table).
//
// Each row: the function's GL prototype type, its name (exactly as the
// lookup receives it), and whether the programs or render targets call it.
// A `required` entry point must exist; a `boundOnly` one is looked up and
// kept, but nothing depends on it. The rows are in lookup order, and
// glCreateShader comes first: without it there is no OpenGL 2.0.
#pragma once

#define GL_ENTRY_POINTS(X)                                                         \
    X(PFNGLCREATESHADERPROC, glCreateShader, required)                             \
    X(PFNGLDELETESHADERPROC, glDeleteShader, required)                             \
    X(PFNGLATTACHSHADERPROC, glAttachShader, required)                             \
    X(PFNGLDETACHSHADERPROC, glDetachShader, required)                             \
    X(PFNGLCOMPILESHADERPROC, glCompileShader, required)                           \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv, boundOnly)                              \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog, boundOnly)                    \
    X(PFNGLSHADERSOURCEPROC, glShaderSource, required)                             \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram, required)                           \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram, required)                           \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram, required)                               \
    X(PFNGLUSEPROGRAMPROC, glUseProgram, required)                                 \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv, boundOnly)                            \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog, boundOnly)                  \
    X(PFNGLGETUNIFORMLOCATIONARBPROC, glGetUniformLocationARB, required)           \
    X(PFNGLUNIFORM1FPROC, glUniform1f, required)                                   \
    X(PFNGLUNIFORM2FPROC, glUniform2f, required)                                   \
    X(PFNGLUNIFORM3FPROC, glUniform3f, required)                                   \
    X(PFNGLUNIFORM4FPROC, glUniform4f, required)                                   \
    X(PFNGLUNIFORM1IPROC, glUniform1i, required)                                   \
    X(PFNGLUNIFORM2IPROC, glUniform2i, boundOnly)                                  \
    X(PFNGLUNIFORM3IPROC, glUniform3i, boundOnly)                                  \
    X(PFNGLUNIFORM4IPROC, glUniform4i, boundOnly)                                  \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv, boundOnly)                    \
    X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation, boundOnly)                  \
    X(PFNGLVERTEXATTRIB1FPROC, glVertexAttrib1f, boundOnly)                        \
    X(PFNGLVERTEXATTRIB2FPROC, glVertexAttrib2f, boundOnly)                        \
    X(PFNGLVERTEXATTRIB3FPROC, glVertexAttrib3f, boundOnly)                        \
    X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f, boundOnly)                        \
    X(PFNGLGENFRAMEBUFFERSEXTPROC, glGenFramebuffersEXT, required)                 \
    X(PFNGLBINDFRAMEBUFFEREXTPROC, glBindFramebufferEXT, required)                 \
    X(PFNGLDELETEFRAMEBUFFERSEXTPROC, glDeleteFramebuffersEXT, required)           \
    X(PFNGLGENRENDERBUFFERSEXTPROC, glGenRenderbuffersEXT, required)               \
    X(PFNGLBINDRENDERBUFFEREXTPROC, glBindRenderbufferEXT, required)               \
    X(PFNGLDELETERENDERBUFFERSEXTPROC, glDeleteRenderbuffersEXT, required)         \
    X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, glFramebufferTexture2DEXT, required)       \
    X(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, glFramebufferRenderbufferEXT, required) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, glCheckFramebufferStatusEXT, boundOnly)  \
    X(PFNGLRENDERBUFFERSTORAGEEXTPROC, glRenderbufferStorageEXT, required)         \
    X(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB, required)                     \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers, boundOnly)
